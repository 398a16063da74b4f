#pragma once

// A suspended task parked in a queue of a synchronisation primitive: the
// completion handler of an Asio operation, type-erased so that queues can
// hold waiters of any task. Completing posts the handler to the waiter's own
// executor, so a publisher never runs a waiter's code on its own stack.

#include <asio.hpp>

#include <memory>
#include <system_error>
#include <utility>

namespace quorvel::runtime::detail {

class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void complete(std::error_code ec) = 0;
};

template <class Handler>
class HandlerWaiter final : public Waiter {
public:
    explicit HandlerWaiter(Handler handler)
        : handler_(std::move(handler)), work_(asio::make_work_guard(asio::get_associated_executor(handler_))) {}

    void complete(std::error_code ec) override {
        auto ex = work_.get_executor();
        asio::post(ex, [handler = std::move(handler_), ec]() mutable { std::move(handler)(ec); });
        work_.reset();
    }

private:
    Handler handler_;
    asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
};

template <class Handler>
std::unique_ptr<Waiter> make_waiter(Handler handler) {
    return std::make_unique<HandlerWaiter<Handler>>(std::move(handler));
}

}  // namespace quorvel::runtime::detail

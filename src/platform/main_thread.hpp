#pragma once

// The one way onto the main thread. Windows, web views and menus live there;
// every other thread reaches them through `post` (never waits), `call`
// (blocks a thread outside the runtime until the answer comes) or `ask`
// (suspends a runtime coroutine until the answer comes). On the main thread
// itself `call` and `ask` run the function at once.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/result.hpp"

namespace quorvel::platform {

inline constexpr const char* kEventLoopEnded = "the event loop has ended";

namespace detail {

template <class R>
Result<R> run_for_result(auto& fn) noexcept {
    try {
        if constexpr (std::is_void_v<R>) {
            fn();
            return Result<void>{};
        } else {
            return Result<R>(fn());
        }
    } catch (const std::exception& e) {
        return fail(std::string("main-thread call failed: ") + e.what());
    } catch (...) {
        return fail("main-thread call failed");
    }
}

// Completes an awaiting coroutine exactly once: with the answer, or, when
// the main thread drops the job unrun, with the loop's end.
template <class R, class Handler>
class PendingAnswer {
public:
    explicit PendingAnswer(Handler handler)
        : handler_(std::move(handler)), work_(asio::make_work_guard(asio::get_associated_executor(handler_))) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() {
        if (!answered_) answer(Result<R>(fail(kEventLoopEnded)));
    }

    void answer(Result<R> result) {
        answered_ = true;
        auto ex = work_.get_executor();
        asio::post(ex, [handler = std::move(handler_), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
        });
        work_.reset();
    }

private:
    Handler handler_;
    asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
    bool answered_ = false;
};

}  // namespace detail

class MainThread {
public:
    virtual ~MainThread() = default;

    virtual bool is_current() const noexcept = 0;

    // Queues `fn` to run on the main thread. Returns false when the event
    // loop can no longer take work; `fn` is then dropped without running.
    virtual bool post(std::function<void()> fn) = 0;

    // Runs `fn` on the main thread and blocks the caller until it has run.
    // Only for threads outside the runtime. When the loop is gone nothing
    // runs and the result is the error kEventLoopEnded.
    template <class F, class R = std::invoke_result_t<F&>>
    Result<R> call(F&& fn) {
        if (is_current()) return detail::run_for_result<R>(fn);
        auto done = std::make_shared<std::promise<Result<R>>>();
        auto answer = done->get_future();
        if (!post([done, fn = std::forward<F>(fn)]() mutable { done->set_value(detail::run_for_result<R>(fn)); })) {
            return fail(kEventLoopEnded);
        }
        try {
            return answer.get();
        } catch (const std::future_error&) {  // the loop dropped it unrun
            return fail(kEventLoopEnded);
        }
    }

    // The same for a coroutine on the runtime: it is suspended, holding no
    // worker, until the main thread has run `fn`, and resumes on its own
    // executor.
    template <class F, class R = std::invoke_result_t<std::decay_t<F>&>>
    asio::awaitable<Result<R>> ask(F&& fn) {
        if (is_current()) co_return detail::run_for_result<R>(fn);
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result<R>)>(
            [this](auto handler, std::decay_t<F> job) {
                using Pending = detail::PendingAnswer<R, decltype(handler)>;
                auto pending = std::make_shared<Pending>(std::move(handler));
                // A job dropped unrun, here or by a closing loop, answers
                // with the loop's end when the last copy goes.
                (void)post(
                    [pending, job = std::move(job)]() mutable { pending->answer(detail::run_for_result<R>(job)); });
            },
            asio::use_awaitable, std::decay_t<F>(std::forward<F>(fn)));
    }
};

}  // namespace quorvel::platform

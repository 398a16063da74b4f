#pragma once

// A suspended task parked in a queue of a synchronisation primitive: the
// completion handler of an Asio operation, type-erased so that queues can
// hold waiters of any task. Completing posts the handler to the waiter's own
// executor, so a publisher never runs a waiter's code on its own stack.
//
// A parked handler holds work on its executor's execution context and, for a
// coroutine, the task's frames, so it must not outlive that context. The
// handler itself is therefore kept in the context's parking lot (a service of
// the context), and the queue holds a ticket for it. When the context shuts
// down (Runtime::shutdown, or the context's destruction) the lot destroys
// every handler still parked there, which ends those tasks; a ticket
// completed or destroyed after that does nothing. A channel closed or a mutex
// destroyed after its runtime is gone thus reaches neither a task nor the
// destroyed loop.

#include <asio.hpp>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace quorvel::runtime::detail {

// A parked handler and the work it keeps on its executor.
class Parked {
public:
    virtual ~Parked() = default;
    // Posts the handler, with `ec`, to its executor.
    virtual void post(std::error_code ec) = 0;
};

template <class Handler>
class ParkedHandler final : public Parked {
public:
    explicit ParkedHandler(Handler handler)
        : handler_(std::move(handler)), work_(asio::make_work_guard(asio::get_associated_executor(handler_))) {}

    asio::execution_context& context() const { return asio::query(work_.get_executor(), asio::execution::context); }

    void post(std::error_code ec) override {
        auto ex = work_.get_executor();
        asio::post(ex, [handler = std::move(handler_), ec]() mutable { std::move(handler)(ec); });
        work_.reset();
    }

private:
    Handler handler_;
    asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
};

// The handlers parked on one execution context. A handler is posted or
// destroyed outside the lot's lock (destroying one may end a task, whose
// frames may release a lock and so complete another waiter), and `abort_all`
// waits for those in progress, so the context outlives each of them.
class ParkingLot {
public:
    // Keeps `parked` and returns its number, or nothing once the lot has been
    // aborted (`parked` is then destroyed).
    std::optional<std::uint64_t> park(std::unique_ptr<Parked> parked) {
        std::unique_lock lock(mutex_);
        if (aborted_) {
            lock.unlock();
            parked.reset();
            return std::nullopt;
        }
        const std::uint64_t number = next_++;
        parked_.emplace(number, std::move(parked));
        return number;
    }

    // Takes the handler numbered `number` out and posts it with `ec`
    // (`post`) or destroys it; false when it is no longer parked here.
    bool release(std::uint64_t number, std::optional<std::error_code> post) {
        std::unique_ptr<Parked> parked;
        {
            std::lock_guard lock(mutex_);
            const auto found = parked_.find(number);
            if (found == parked_.end()) return false;
            parked = std::move(found->second);
            parked_.erase(found);
            ++in_progress_;
        }
        const Done done{*this};
        if (post) parked->post(*post);
        parked.reset();
        return true;
    }

    // Destroys every parked handler and refuses any later one.
    void abort_all() {
        std::map<std::uint64_t, std::unique_ptr<Parked>> all;
        {
            std::unique_lock lock(mutex_);
            aborted_ = true;
            all.swap(parked_);
            idle_.wait(lock, [this] { return in_progress_ == 0; });
        }
        all.clear();
    }

private:
    struct Done {
        ParkingLot& lot;
        ~Done() {
            std::lock_guard lock(lot.mutex_);
            if (--lot.in_progress_ == 0) lot.idle_.notify_all();
        }
    };

    std::mutex mutex_;
    std::condition_variable idle_;
    bool aborted_ = false;
    std::uint64_t next_ = 0;
    unsigned in_progress_ = 0;
    std::map<std::uint64_t, std::unique_ptr<Parked>> parked_;
};

// The parking lot of an execution context; it is aborted when the context
// shuts down.
class ParkingService final : public asio::execution_context::service {
public:
    using key_type = ParkingService;
    inline static asio::execution_context::id id;

    explicit ParkingService(asio::execution_context& context) : service(context) {}

    const std::shared_ptr<ParkingLot>& lot() const noexcept { return lot_; }

private:
    void shutdown() override { lot_->abort_all(); }

    std::shared_ptr<ParkingLot> lot_ = std::make_shared<ParkingLot>();
};

// Ends every task parked on `context`; for the owner of the context, once
// nothing runs it any more.
inline void abort_parked(asio::execution_context& context) {
    asio::use_service<ParkingService>(context).lot()->abort_all();
}

class Waiter {
public:
    template <class Handler>
    explicit Waiter(Handler handler) {
        auto parked = std::make_unique<ParkedHandler<Handler>>(std::move(handler));
        lot_ = asio::use_service<ParkingService>(parked->context()).lot();
        number_ = lot_->park(std::move(parked));
    }
    // A waiter dropped unwoken destroys its handler, which ends the task.
    ~Waiter() {
        if (number_) lot_->release(*number_, std::nullopt);
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Posts the handler with `ec`; false when there is none any more: the
    // waiter was completed before, or its task ended with its context.
    bool complete(std::error_code ec) { return number_ && lot_->release(*std::exchange(number_, std::nullopt), ec); }

private:
    std::shared_ptr<ParkingLot> lot_;
    std::optional<std::uint64_t> number_;
};

template <class Handler>
std::unique_ptr<Waiter> make_waiter(Handler handler) {
    return std::make_unique<Waiter>(std::move(handler));
}

}  // namespace quorvel::runtime::detail

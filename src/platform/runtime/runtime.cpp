/*
 * Runs coroutines on a shared io_context served by several worker threads, beside a separate pool
 * for blocking jobs. Tasks may therefore resume on different workers.
 */
#include "platform/runtime/runtime.hpp"

#include <pthread.h>

#include "platform/log/log.hpp"
#include "platform/runtime/waiter.hpp"

namespace quorvel::runtime {

// The work guard keeps run() from returning while no task is queued yet.
Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : keep_alive_(asio::make_work_guard(io_)), pool_(blocking_threads) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        workers_.emplace_back([this, i] {
            const std::string name = "quorvel-rt-" + std::to_string(i);
            // Linux limits thread names to 15 characters; the prefix takes 11, leaving four for
            // the index.
            pthread_setname_np(pthread_self(), name.c_str());
            io_.run();
        });
    }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
    keep_alive_.reset();
    io_.stop();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
    pool_.stop();
    // Jobs already running finish before join returns, so none touches the runtime afterwards.
    pool_.join();
    // Handlers parked on channels and mutexes are dropped now, so that no
    // later publication reaches them; their tasks' frames go with the
    // context, as those of every other pending task.
    detail::abort_parked(io_);
}

void Runtime::spawn(Task<void> task, std::string name) {
    // The exception is caught here because one escaping through io_.run() would end the worker
    // thread and terminate the process.
    asio::co_spawn(io_, std::move(task), [name = std::move(name)](std::exception_ptr failure) {
        if (!failure) return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            log::error(log::kPlatform, [&] { return "task " + name + " failed: " + e.what(); });
        } catch (...) {
            log::error(log::kPlatform, [&] { return "task " + name + " failed"; });
        }
    });
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace quorvel::runtime

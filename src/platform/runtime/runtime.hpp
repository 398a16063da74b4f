#pragma once

// The asynchronous runtime: an Asio io_context run by a few worker threads,
// and a separate pool for blocking work. Background tasks are coroutines
// spawned here; the io_context owns them until they end.

#include <asio.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace quorvel::runtime {

template <class T = void>
using Task = asio::awaitable<T>;

class Runtime {
public:
    explicit Runtime(unsigned workers = 4, unsigned blocking_threads = 8);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context::executor_type executor() noexcept { return io_.get_executor(); }

    // Starts a task that nobody awaits. A task that ends with an exception is
    // logged under its name; exceptions never leave the runtime.
    void spawn(Task<void> task, std::string name);

    // Runs `f` on the blocking pool and resumes the awaiting task on its own
    // executor once `f` has returned. A throwing `f` becomes an error value.
    template <class F>
    Task<platform::Result<std::invoke_result_t<std::decay_t<F>&>>> blocking(F&& f);

    // Stops the workers and joins them; pending tasks are destroyed, those
    // parked on a channel or a mutex included. Called from outside the
    // runtime's own threads (the owner's destructor).
    void shutdown();

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> keep_alive_;
    asio::thread_pool pool_;
    std::vector<std::thread> workers_;
};

// Suspends the calling task for `duration` without holding a thread.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

template <class F>
Task<platform::Result<std::invoke_result_t<std::decay_t<F>&>>> Runtime::blocking(F&& f) {
    using Fn = std::decay_t<F>;
    using Out = platform::Result<std::invoke_result_t<Fn&>>;
    auto resume_on = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Out)>(
        [this, resume_on](auto handler, Fn job) {
            auto work = asio::make_work_guard(resume_on);
            asio::post(pool_, [job = std::move(job), handler = std::move(handler), work = std::move(work)]() mutable {
                Out out = platform::run_catching(job, "blocking job");
                auto ex = work.get_executor();
                asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
                    std::move(handler)(std::move(out));
                });
            });
        },
        asio::use_awaitable, Fn(std::forward<F>(f)));
}

}  // namespace quorvel::runtime

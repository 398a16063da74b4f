/*
 * Checks that a coroutine lock passes from holder to waiter in order of arrival, and that a read
 * and a later write under it stay together across threads. The first test runs its tasks on one
 * io_context and one thread, the second spreads 200 of them over a Runtime. Both end by reading
 * the guarded value back through the lock from a fresh task on an io_context.
 */
#include "platform/runtime/async_mutex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/runtime/runtime.hpp"

namespace quorvel::runtime {
namespace {

using namespace std::chrono_literals;

TEST(AsyncMutex, HandsTheLockToWaitersInTheirOrderOfArrival) {
    AsyncMutex<std::vector<std::string>> mutex;
    asio::io_context io;

    // One thread only: a lock that blocked its thread instead of suspending
    // the task would never be released.
    asio::co_spawn(
        io,
        [&]() -> Task<void> {
            auto guard = co_await mutex.lock();
            guard->push_back("first in");
            // The other tasks start during this pause, find the lock held and queue up in the
            // order they were spawned.
            co_await sleep_for(20ms);
            guard->push_back("first out");
        },
        asio::detached);
    for (const char* name : {"second", "third", "fourth"}) {
        asio::co_spawn(
            io,
            [&mutex, name]() -> Task<void> {
                auto guard = co_await mutex.lock();
                guard->push_back(name);
            },
            asio::detached);
    }
    // Bounded, so that a waiter that is never woken shows as a context that has not stopped, not
    // as a hanging test.
    io.run_for(10s);
    ASSERT_TRUE(io.stopped());

    auto read = asio::co_spawn(
        io, [&]() -> Task<std::vector<std::string>> { co_return *co_await mutex.lock(); }, asio::use_future);
    // A stopped io_context runs no new work until it is restarted.
    io.restart();
    io.run();
    EXPECT_EQ(read.get(), (std::vector<std::string>{"first in", "first out", "second", "third", "fourth"}));
}

TEST(AsyncMutex, KeepsTasksOnSeveralThreadsApart) {
    AsyncMutex<int> counter;
    constexpr int kTasks = 200;
    std::vector<std::future<void>> done;
    {
        Runtime runtime(4, 1);
        for (int i = 0; i < kTasks; ++i) {
            done.push_back(asio::co_spawn(
                runtime.executor(),
                [&]() -> Task<void> {
                    auto guard = co_await counter.lock();
                    // An update that slipped in between this read and the write below would be
                    // lost and leave the total under 200.
                    const int seen = *guard;
                    // Suspended while holding the lock: another task may run
                    // on this thread, but not inside the lock.
                    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
                    *guard = seen + 1;
                },
                asio::use_future));
        }
        for (auto& task : done) ASSERT_EQ(task.wait_for(30s), std::future_status::ready);
    }
    asio::io_context io;
    auto total = asio::co_spawn(
        io, [&]() -> Task<int> { co_return *co_await counter.lock(); }, asio::use_future);
    io.run();
    EXPECT_EQ(total.get(), kTasks);
}

}  // namespace
}  // namespace quorvel::runtime

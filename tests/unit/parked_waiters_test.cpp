// Tasks parked on the engine-status channel or on the engine slot's mutex
// when their runtime goes: the runtime takes them down with it, and a channel
// closed or a mutex destroyed later reaches no task and no event loop. Under
// AddressSanitizer a waiter that outlived its loop shows as a use after free.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <thread>

#include "lib/open_app.hpp"
#include "lib/shell.hpp"
#include "platform/runtime/async_mutex.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/watch.hpp"
#include "platform/testing/test_app.hpp"

namespace quorvel::runtime {
namespace {

using namespace std::chrono_literals;

// Spawns `count` copies of `task` on `runtime` and returns once each has
// started; a started task is parked by the time the runtime's workers join.
template <class MakeTask>
void spawn_parked(Runtime& runtime, int count, MakeTask make_task) {
    std::latch started(count);
    for (int i = 0; i < count; ++i) runtime.spawn(make_task(started), "parked");
    started.wait();
}

TEST(ParkedWaiters, AChannelClosedAfterItsRuntimeIsGoneWakesNobody) {
    auto sender = std::make_unique<WatchSender<int>>(0);
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> tasks = held;
    {
        Runtime runtime(2, 1);
        spawn_parked(runtime, 3, [&](std::latch& started) {
            return [](WatchReceiver<int> receiver, std::shared_ptr<int>, std::latch& started) -> Task<void> {
                started.count_down();
                co_await receiver.changed();
                ADD_FAILURE() << "a task resumed after its runtime was destroyed";
            }(sender->subscribe(), held, started);
        });
        held.reset();
        ASSERT_FALSE(tasks.expired());
    }
    EXPECT_TRUE(tasks.expired()) << "the parked tasks outlived their runtime";
    sender->publish(1);
    sender.reset();
}

TEST(ParkedWaiters, APublisherOnAnotherThreadRacingTheRuntimesEndReachesNoDestroyedLoop) {
    WatchSender<int> sender(0);
    std::atomic<int> published = 0;
    std::atomic<bool> publishing = true;
    // At an uneven pace: some publications come while the runtime ends, some
    // after it, when the tasks were parked again.
    std::jthread publisher([&] {
        while (publishing) {
            sender.publish(++published);
            std::this_thread::sleep_for(published % 4 * 150us);
        }
    });
    for (int round = 0; round < 20; ++round) {
        // On the heap, where a freed loop stays poisoned for the sanitizer.
        auto runtime = std::make_unique<Runtime>(2, 1);
        spawn_parked(*runtime, 4, [&](std::latch& started) {
            return [](WatchReceiver<int> receiver, std::latch& started) -> Task<void> {
                started.count_down();
                while (co_await receiver.changed()) {
                }
            }(sender.subscribe(), started);
        });
        runtime.reset();
        // Publications go on after the runtime's end.
        for (const int seen = published; published < seen + 2;) std::this_thread::yield();
    }
    publishing = false;
}

TEST(ParkedWaiters, AMutexDestroyedAfterItsRuntimeIsGoneWakesNobody) {
    auto mutex = std::make_unique<AsyncMutex<int>>();
    WatchSender<int> never(0);
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> tasks = held;
    {
        Runtime runtime(2, 1);
        // The first holds the lock while it waits for a publication that
        // never comes; the others wait for the lock.
        spawn_parked(runtime, 1, [&](std::latch& started) {
            return [](AsyncMutex<int>& mutex, WatchReceiver<int> receiver, std::shared_ptr<int>,
                      std::latch& started) -> Task<void> {
                auto guard = co_await mutex.lock();
                started.count_down();
                co_await receiver.changed();
            }(*mutex, never.subscribe(), held, started);
        });
        spawn_parked(runtime, 3, [&](std::latch& started) {
            return [](AsyncMutex<int>& mutex, std::shared_ptr<int>, std::latch& started) -> Task<void> {
                started.count_down();
                co_await mutex.lock();
                ADD_FAILURE() << "a task resumed after its runtime was destroyed";
            }(*mutex, held, started);
        });
        held.reset();
        ASSERT_FALSE(tasks.expired());
    }
    EXPECT_TRUE(tasks.expired()) << "the parked tasks outlived their runtime";

    // Neither the task that held the lock nor those waiting for it keep it.
    asio::io_context io;
    auto taken = asio::co_spawn(
        io, [&]() -> Task<int> { co_return *co_await mutex->lock(); }, asio::use_future);
    io.run_for(10s);
    ASSERT_TRUE(io.stopped()) << "the lock stayed with a task whose runtime is gone";
    EXPECT_EQ(taken.get(), 0);
    mutex.reset();
}

TEST(ParkedWaiters, TheLockPassesOverAWaiterWhoseRuntimeIsGone) {
    AsyncMutex<int> mutex;
    asio::io_context io;
    // Holds the lock on `io` until `release` is published.
    WatchSender<int> release(0);
    auto holder = asio::co_spawn(
        io,
        [&, receiver = release.subscribe()]() mutable -> Task<void> {
            auto guard = co_await mutex.lock();
            co_await receiver.changed();
        },
        asio::use_future);
    io.poll();
    {
        Runtime runtime(1, 1);
        spawn_parked(runtime, 1, [&](std::latch& started) {
            return [](AsyncMutex<int>& mutex, std::latch& started) -> Task<void> {
                started.count_down();
                co_await mutex.lock();
            }(mutex, started);
        });
    }
    auto after = asio::co_spawn(
        io, [&]() -> Task<int> { co_return *co_await mutex.lock() + 1; }, asio::use_future);
    io.poll();
    release.publish(1);
    io.run_for(10s);
    ASSERT_TRUE(io.stopped()) << "the lock went to the task whose runtime is gone";
    holder.get();
    EXPECT_EQ(after.get(), 1);
}

}  // namespace
}  // namespace quorvel::runtime

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// As in the shell: the shared state lives in the app's registry, the engine
// task holds it, a page call waits for the engine's start, and tasks wait
// for the engine slot.
TEST(ParkedWaiters, TheTestAppTakesTasksParkedOnItsSharedStateDownWithIt) {
    std::weak_ptr<Shell> state;
    {
        platform::testing::TestApp app{platform::Context{}};
        auto shell = std::make_shared<Shell>(std::make_shared<EngineStatusSender>(EngineStarting{}));
        app.state().manage(shell);
        state = shell;
        runtime::spawn_parked(app.runtime(), 1, [&](std::latch& started) {
            return [](std::shared_ptr<Shell> shell, std::latch& started) -> runtime::Task<void> {
                auto slot = co_await shell->engine_slot.lock();
                auto receiver = shell->status->subscribe();
                started.count_down();
                co_await receiver.changed();
            }(shell, started);
        });
        runtime::spawn_parked(app.runtime(), 2, [&](std::latch& started) {
            return [](std::shared_ptr<Shell> shell, std::latch& started) -> runtime::Task<void> {
                started.count_down();
                static_cast<void>(co_await open_app(*shell, 1h));
                co_await shell->engine_slot.lock();
            }(shell, started);
        });
    }
    EXPECT_TRUE(state.expired()) << "tasks parked on the shared state kept it alive";
}

}  // namespace
}  // namespace quorvel

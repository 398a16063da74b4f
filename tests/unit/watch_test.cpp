#include "platform/runtime/watch.hpp"

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace quorvel::runtime {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

template <class T>
bool is_ready(const std::future<T>& future) {
    return future.wait_for(0s) == std::future_status::ready;
}

// Which wins: 0 for the channel, 1 for the timer.
std::future<std::size_t> race_timer(asio::io_context& io, WatchReceiver<int>& receiver,
                                    std::chrono::steady_clock::duration after) {
    return asio::co_spawn(
        io,
        [&receiver, after]() -> asio::awaitable<std::size_t> {
            asio::steady_timer timer(co_await asio::this_coro::executor, after);
            const auto outcome = co_await (receiver.changed() || timer.async_wait(asio::use_awaitable));
            co_return outcome.index();
        },
        asio::use_future);
}

TEST(Watch, ASubscriberReadsWhatWasPublishedBeforeItAndWaitsForTheNext) {
    WatchSender<int> sender(0);
    sender.publish(1);
    sender.publish(2);
    auto receiver = sender.subscribe();
    EXPECT_EQ(receiver.borrow(), 2);

    asio::io_context io;
    auto changed = asio::co_spawn(io, receiver.changed(), asio::use_future);
    io.poll();
    EXPECT_FALSE(is_ready(changed)) << "the value current at subscription counts as seen";

    sender.publish(3);
    sender.publish(4);
    io.run();
    EXPECT_TRUE(changed.get());
    EXPECT_EQ(receiver.borrow_and_update(), 4) << "replaced values are never seen";
    EXPECT_EQ(sender.current(), 4);
}

TEST(Watch, OnePublicationFromAnotherThreadWakesEveryWaiter) {
    WatchSender<int> sender(0);
    std::vector<WatchReceiver<int>> receivers;
    for (int i = 0; i < 5; ++i) receivers.push_back(sender.subscribe());

    asio::io_context io;
    std::vector<std::future<bool>> waits;
    for (auto& receiver : receivers) waits.push_back(asio::co_spawn(io, receiver.changed(), asio::use_future));
    io.poll();
    for (const auto& wait : waits) ASSERT_FALSE(is_ready(wait));

    std::jthread publisher([&] { sender.publish(7); });
    io.run();
    for (auto& wait : waits) EXPECT_TRUE(wait.get());
    for (const auto& receiver : receivers) EXPECT_EQ(receiver.borrow(), 7);
}

TEST(Watch, DroppingTheSenderEndsEveryWaitAsClosed) {
    auto sender = std::make_unique<WatchSender<int>>(0);
    auto first = sender->subscribe();
    auto second = sender->subscribe();

    asio::io_context io;
    auto waiting = asio::co_spawn(io, first.changed(), asio::use_future);
    io.poll();
    sender.reset();
    io.run();
    EXPECT_FALSE(waiting.get());

    io.restart();
    auto after_close = asio::co_spawn(io, second.changed(), asio::use_future);
    io.run();
    EXPECT_FALSE(after_close.get()) << "a wait that starts after the close ends at once";
    EXPECT_EQ(second.borrow(), 0) << "the last value stays readable";
}

TEST(Watch, APublicationBeforeTheCloseIsStillReported) {
    auto sender = std::make_unique<WatchSender<int>>(0);
    auto receiver = sender->subscribe();
    sender->publish(5);
    sender.reset();

    asio::io_context io;
    auto changed = asio::co_spawn(io, receiver.changed(), asio::use_future);
    io.run();
    EXPECT_TRUE(changed.get());
    EXPECT_EQ(receiver.borrow(), 5);
}

TEST(Watch, ATimerThatWinsTheRaceLeavesNoWaiterBehind) {
    WatchSender<int> sender(0);
    auto receiver = sender.subscribe();

    asio::io_context io;
    auto race = race_timer(io, receiver, 20ms);
    // A waiter left parked would hold work on the context, and it would
    // never run out of work.
    io.run_for(10s);
    ASSERT_TRUE(io.stopped());
    EXPECT_EQ(race.get(), 1u);

    sender.publish(1);
    io.restart();
    auto next = asio::co_spawn(io, receiver.changed(), asio::use_future);
    io.run();
    EXPECT_TRUE(next.get()) << "the receiver still sees later publications";
}

TEST(Watch, APublicationThatWinsTheRaceCancelsTheTimer) {
    WatchSender<int> sender(0);
    auto receiver = sender.subscribe();

    asio::io_context io;
    auto race = race_timer(io, receiver, 1h);
    io.poll();
    sender.publish(1);
    io.run_for(10s);
    ASSERT_TRUE(io.stopped()) << "the hour-long timer was not cancelled";
    EXPECT_EQ(race.get(), 0u);
}

}  // namespace
}  // namespace quorvel::runtime

/*
 * Checks how open_app answers: with the engine's session address, or with an error text when the
 * start failed, takes too long, loses its status channel or left no engine. The fixture runs the
 * calls on its own io_context on the test's thread, so a call makes progress only inside `poll` or
 * `run`. A test thereby chooses whether the engine's status changes before a call, while it waits,
 * or after it gave up.
 */
#include "lib/open_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/log.hpp"
#include "support/log_capture.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using platform::Result;

constexpr const char* kBaseUrl = "http://127.0.0.1:43117/";
const std::string kToken(64, 'a');
// The base address already ends in a slash, so the path is added without one.
const std::string kSessionAddress = std::string(kBaseUrl) + "__quorvel/session?t=" + kToken;

// "target message" for each line logged since `mark`.
std::vector<std::string> logged_since(std::size_t mark) {
    std::vector<std::string> lines;
    for (const auto& line : quorvel::testing::log_capture().since(mark))
        lines.push_back(line.target + " " + line.message);
    return lines;
}

class OpenAppTest : public ::testing::Test {
protected:
    // Marks the current end of the captured log, so a test compares only the lines written after
    // its own start.
    void SetUp() override { log_mark = quorvel::testing::log_capture().mark(); }

    std::size_t log_mark = 0;

    // Only queues the call: nothing runs until `poll` or `run`. The default limit of 60 s is
    // longer than the 30 s guard in `run`, so a call that wrongly waits out its limit fails the
    // test. The coroutine holds the Shell by reference, so the Shell must outlive it.
    std::future<Result<std::string>> call(std::chrono::steady_clock::duration limit = 60s) {
        auto answer = std::make_shared<std::promise<Result<std::string>>>();
        auto future = answer->get_future();
        asio::co_spawn(io, answer_into(answer, *shell, limit), asio::detached);
        return future;
    }

    // Result has no empty state, which an awaited future would need.
    static runtime::Task<void> answer_into(std::shared_ptr<std::promise<Result<std::string>>> answer, Shell& shell,
                                           std::chrono::steady_clock::duration limit) {
        answer->set_value(co_await open_app(shell, limit));
    }

    // Fills the slot before publishing the ready status. In the other order a waiting call could
    // wake up to an empty slot and answer "engine stopped".
    void start_engine() {
        asio::co_spawn(
            io,
            [this]() -> runtime::Task<void> {
                auto slot = co_await shell->engine_slot.lock();
                *slot = engine::EngineHandle{.base_url = kBaseUrl, .token = kToken, .child = {}, .stdin_pipe = {}};
            },
            asio::detached);
        poll();
        shell->status->publish(EngineReady{});
    }

    // Runs what is ready now, without waiting for any timer.
    void poll() {
        // A context that has run out of work stays stopped, and `poll` would then return without
        // running anything.
        io.restart();
        io.poll();
    }

    // Runs until every call has answered; a call that is still waiting for
    // its time limit holds the context up to the guard.
    void run() {
        io.restart();
        io.run_for(30s);
        // The context stops by itself once no work is left, so one that is not stopped after 30 s
        // still has an unanswered call.
        ASSERT_TRUE(io.stopped());
    }

    static bool is_ready(const std::future<Result<std::string>>& answer) {
        return answer.wait_for(0s) == std::future_status::ready;
    }

    // Takes the answer out of the future, so it can be used once per call. An unexpected success
    // becomes a readable text, which makes the comparison fail with the address in view.
    static std::string error_of(std::future<Result<std::string>>& answer) {
        const Result<std::string> result = answer.get();
        return result ? "no error but " + result.value() : result.error();
    }

    std::shared_ptr<Shell> shell = std::make_shared<Shell>(std::make_shared<EngineStatusSender>(EngineStarting{}));
    asio::io_context io;
};

TEST_F(OpenAppTest, AnswersTheSessionAddressAtOnceWhenTheEngineIsReady) {
    start_engine();
    auto answer = call();
    poll();  // runs what is ready, without waiting for any timer
    ASSERT_TRUE(is_ready(answer));
    const Result<std::string> address = answer.get();
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address.value(), kSessionAddress);
    EXPECT_EQ(logged_since(log_mark), std::vector<std::string>{"quorvel_desktop_lib opening the app from the engine"});
}

TEST_F(OpenAppTest, AnswersTheSameFailureOnEveryCallAfterAFailedStart) {
    shell->status->publish(EngineFailed{"the drawing engine exited before announcing its address"});
    // The second round shows that the first call did not use up the published failure.
    for (int i = 0; i < 2; ++i) {
        auto answer = call();
        poll();
        ASSERT_TRUE(is_ready(answer));
        EXPECT_EQ(error_of(answer), "the drawing engine exited before announcing its address");
    }
    EXPECT_TRUE(logged_since(log_mark).empty()) << "failures are not logged";
}

TEST_F(OpenAppTest, AnswersAsSoonAsAWaitedForStartEnds) {
    auto ready = call();
    // Lets the call reach its wait on the status, so that the engine really starts during the
    // wait.
    poll();
    ASSERT_FALSE(is_ready(ready));
    start_engine();
    run();
    const Result<std::string> address = ready.get();
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address.value(), kSessionAddress);
}

TEST_F(OpenAppTest, AnswersTheFailureAsSoonAsItIsPublished) {
    auto answer = call();
    poll();
    ASSERT_FALSE(is_ready(answer));
    shell->status->publish(EngineFailed{"the drawing engine is not answering"});
    run();
    EXPECT_EQ(error_of(answer), "the drawing engine is not answering");
}

TEST_F(OpenAppTest, GivesUpAtTheTimeLimitWhileTheEngineIsStillStarting) {
    auto answer = call(50ms);
    // Returns soon after the 50 ms timer fires, since nothing else is left to do.
    run();
    EXPECT_EQ(error_of(answer), "The drawing engine is taking too long to start.");

    // The start goes on, and a later call can still succeed.
    start_engine();
    auto later = call(50ms);
    run();
    EXPECT_TRUE(later.get());
}

TEST_F(OpenAppTest, ReportsAClosedChannel) {
    auto answer = call();
    poll();
    // Drops the sender while the call is waiting on it; the fixture holds no other pointer to it.
    shell->status.reset();
    run();
    EXPECT_EQ(error_of(answer), "channel closed");
}

TEST_F(OpenAppTest, ReportsAStoppedEngineWhenTheSlotIsEmptyAfterReady) {
    // Ready is published without going through `start_engine`, so the slot stays empty.
    shell->status->publish(EngineReady{});
    auto answer = call();
    run();
    EXPECT_EQ(error_of(answer), "engine stopped");
    EXPECT_TRUE(logged_since(log_mark).empty());
}

// Both calls wait on one status change and then read the same slot, so a call must leave the
// handle in place for the next one.
TEST_F(OpenAppTest, OverlappingCallsReceiveTheSameAddress) {
    auto first = call();
    auto second = call();
    poll();
    start_engine();
    run();
    for (auto* answer : {&first, &second}) {
        const Result<std::string> address = answer->get();
        ASSERT_TRUE(address) << address.error();
        EXPECT_EQ(address.value(), kSessionAddress);
    }
}

}  // namespace
}  // namespace quorvel

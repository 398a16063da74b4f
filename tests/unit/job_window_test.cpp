/*
 * Checks how job windows open, through a fixture that puts a shared shell and its engine slot into
 * a test application. Each test fills or clears the slot, runs the opening coroutine on the
 * application's runtime and waits for it, then compares the window specs the application recorded
 * and the warnings logged since the fixture was built. Labels come from a counter that outlives a
 * single test, so expectations are relative to the value read just before opening, not to a fixed
 * start.
 */
#include "lib/job_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "lib/shell.hpp"
#include "platform/testing/test_app.hpp"
#include "support/log_capture.hpp"
#include "support/window_settings.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using platform::testing::TestApp;

constexpr const char* kBaseUrl = "http://127.0.0.1:43117/";
// The base address, then the session path with the token that set_engine stores, "ab", as its
// query value.
constexpr const char* kSessionAddress = "http://127.0.0.1:43117/__quorvel/session?t=ab";

std::string job_label(std::uint32_t number) { return "job-" + std::to_string(number); }

class JobWindowTest : public ::testing::Test {
protected:
    // The shell has to be managed before the settings are moved into the application. The log mark
    // comes last, so lines logged during this setup are not counted.
    JobWindowTest() {
        platform::AppSettings settings;
        settings.state->manage(shell);
        app = std::make_unique<TestApp>(platform::Context{}, std::move(settings));
        app->set_downloads_dir("/home/u/Downloads");
        log_mark = quorvel::testing::log_capture().mark();
    }

    // Replaces the slot's content under its lock, on the runtime's executor; nullopt empties it.
    void set_engine(std::optional<std::string> base_url) {
        auto stored = asio::co_spawn(
            app->runtime().executor(),
            [this, base_url]() -> runtime::Task<void> {
                auto slot = co_await shell->engine_slot.lock();
                if (base_url) {
                    *slot = engine::EngineHandle{.base_url = *base_url, .token = "ab", .child = {}, .stdin_pipe = {}};
                } else {
                    slot->reset();
                }
            },
            asio::use_future);
        // Blocks until the coroutine has ended, so a following open() sees the new slot and the
        // captured this stays valid.
        stored.get();
    }

    void open() { asio::co_spawn(app->runtime().executor(), open_job_window(*app), asio::use_future).get(); }

    std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        for (const auto& line : quorvel::testing::log_capture().since(log_mark)) {
            if (line.message.starts_with("new window")) lines.push_back(line.message);
        }
        return lines;
    }

    // No test here publishes another status, so windows open on the slot's content alone while the
    // status still says starting.
    std::shared_ptr<Shell> shell = std::make_shared<Shell>(std::make_shared<EngineStatusSender>(EngineStarting{}));
    std::unique_ptr<TestApp> app;
    std::size_t log_mark = 0;
};

TEST_F(JobWindowTest, OpensOnTheSessionAddressWithTheWindowSettings) {
    set_engine(kBaseUrl);
    const std::uint32_t number = NEXT_JOB_NUMBER.load();
    open();

    const auto specs = app->built_specs();
    ASSERT_EQ(specs.size(), 1u);
    const platform::WindowSpec& spec = specs.front();
    EXPECT_EQ(spec.label, job_label(number));
    EXPECT_EQ(std::get<platform::ExternalUrl>(spec.address).url, kSessionAddress);
    quorvel::testing::expect_window_settings(spec);
    // The job policy: the loopback host only, not even the gate page.
    EXPECT_TRUE(spec.navigation("http://127.0.0.1:1/anything"));
    EXPECT_FALSE(spec.navigation("quorvel://localhost/index.html"));
    ASSERT_TRUE(spec.download);
    platform::DownloadEvent finished{platform::DownloadEvent::Kind::Finished, "u", "/x", true};
    EXPECT_TRUE(spec.download(*app->window(spec.label), finished));
    EXPECT_TRUE(logged().empty());
}

TEST_F(JobWindowTest, WithoutAReadyEngineNothingOpensAndNoNumberIsTaken) {
    const std::uint32_t number = NEXT_JOB_NUMBER.load();
    open();  // not started yet
    set_engine(kBaseUrl);
    set_engine(std::nullopt);
    open();  // stopped since
    EXPECT_TRUE(app->built_specs().empty());
    EXPECT_EQ(NEXT_JOB_NUMBER.load(), number);
    EXPECT_EQ(logged(), (std::vector<std::string>(2, "new window: the drawing engine is not running")));

    set_engine(kBaseUrl);
    open();
    ASSERT_EQ(app->built_specs().size(), 1u);
    // Neither failed attempt used up a number, so the first window that opens gets the one read at
    // the start.
    EXPECT_EQ(app->built_specs().front().label, job_label(number));
}

TEST_F(JobWindowTest, FailuresAreWarnedAndUseTheirNumberUp) {
    set_engine("not an address");
    const std::uint32_t unparsed = NEXT_JOB_NUMBER.load();
    open();
    set_engine(kBaseUrl);
    const std::uint32_t taken = NEXT_JOB_NUMBER.load();
    // Occupies the label the next request will get, so the first open() below collides and the
    // second moves on. If unparsed is 5, taken is 6 and the only window built is job-7.
    app->add_window(job_label(taken), std::nullopt);
    open();
    open();

    EXPECT_EQ(taken, unparsed + 1);
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("new window: ")) << lines[0];
    EXPECT_EQ(lines[1], "new window: a window with the label `" + job_label(taken) + "` already exists");
    ASSERT_EQ(app->built_specs().size(), 1u);
    EXPECT_EQ(app->built_specs().front().label, job_label(taken + 1));
}

TEST_F(JobWindowTest, SimultaneousRequestsGetDistinctNumbersNeverReused) {
    set_engine(kBaseUrl);
    const std::uint32_t first = NEXT_JOB_NUMBER.load();
    constexpr int kRequests = 12;
    std::vector<std::future<void>> done;
    for (int i = 0; i < kRequests; ++i) {
        done.push_back(asio::co_spawn(app->runtime().executor(), open_job_window(*app), asio::use_future));
    }
    for (auto& request : done) request.get();

    std::set<std::string> labels;
    for (const auto& spec : app->built_specs()) labels.insert(spec.label);
    std::set<std::string> expected;
    for (int i = 0; i < kRequests; ++i) expected.insert(job_label(first + static_cast<std::uint32_t>(i)));
    // Requests may finish in any order, so sets are compared. A number given out twice would leave
    // fewer than 12 labels.
    EXPECT_EQ(labels, expected);

    // A closed window's number stays used.
    ASSERT_TRUE(app->main_thread().call([&] { return app->window(job_label(first + 1))->close(); }).value());
    open();
    // The 12 requests took first to first + 11, so the next label is first + 12, although first +
    // 1 has been closed.
    EXPECT_EQ(app->built_specs().back().label, job_label(first + kRequests));
}

}  // namespace
}  // namespace quorvel

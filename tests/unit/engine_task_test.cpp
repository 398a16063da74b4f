#include "engine/engine_task.hpp"

#include <gtest/gtest.h>

#include "support/engine_test_support.hpp"

namespace quorvel::engine {
namespace {

using namespace quorvel::testing;
using quorvel::testing::PrintTo;

constexpr char kNotAnswering[] = "the drawing engine is not answering";

class EngineTask : public ::testing::Test {
protected:
    void SetUp() override {
        mark_ = log_capture().mark();
        for (const char* name : {"QUORVEL_TOKEN", "STANDIN_ANNOUNCE_TEXT", "STANDIN_ANNOUNCE_DELAY_MS",
                                 "STANDIN_EXIT_AFTER_ANNOUNCE", "STANDIN_HEALTH_STATUS", "STANDIN_HEALTH_BODY",
                                 "STANDIN_REFUSE_MS", "STANDIN_IGNORE_QUIT", "STANDIN_IGNORE_STDIN_EOF"}) {
            env_.unset(name);
        }
        env_.set("QUORVEL_ENGINE", stand_in_path().string());
        env_.set("STANDIN_REPORT", report_path().string());
    }

    fs::path log_dir() const { return scratch_.path() / "logs"; }
    fs::path report_path() const { return scratch_.path() / "report.json"; }

    // Starts the engine task and waits for its outcome; the receiver is made
    // before the task runs, so no publication can slip past it.
    EngineStatus start(ProbeLimits limits = {}) {
        auto receiver = shell_->status->subscribe();
        rt_.spawn(run_engine(rt_, log_dir(), std::nullopt, shell_, limits), "run_engine");
        return run_task(rt_, outcome(std::move(receiver)));
    }

    static runtime::Task<EngineStatus> outcome(runtime::WatchReceiver<EngineStatus> receiver) {
        while (std::holds_alternative<EngineStarting>(receiver.borrow())) co_await receiver.changed();
        co_return receiver.borrow();
    }

    std::optional<EngineHandle> slot_fields() {
        return run_task(rt_, [](Shell& shell) -> runtime::Task<std::optional<EngineHandle>> {
            auto slot = co_await shell.engine_slot.lock();
            if (!*slot) co_return std::nullopt;
            EngineHandle fields{(*slot)->base_url, (*slot)->token, (*slot)->child, {}};
            co_return fields;
        }(*shell_));
    }

    void stop() { run_task(rt_, stop_engine(rt_, *shell_)); }

    std::string message_of(const EngineStatus& status) {
        const auto* failed = std::get_if<EngineFailed>(&status);
        return failed != nullptr ? failed->message : "(not failed)";
    }

    int port() { return wait_for_report(report_path())["port"]; }
    pid_t pid() { return wait_for_report(report_path())["pid"].get<pid_t>(); }

    bool logged(std::string_view target, const std::string& message, std::chrono::milliseconds limit = 10s) {
        return log_capture().wait_for(mark_, target, with_port(message, port()), limit);
    }

    std::vector<LoggedLine> warnings_and_errors() {
        std::vector<LoggedLine> found;
        for (auto& line : log_capture().since(mark_)) {
            if (line.level != log::Level::Info) found.push_back(line);
        }
        return found;
    }

    ScratchDir scratch_;
    ScopedEnv env_;
    std::size_t mark_ = 0;
    runtime::Runtime rt_{2, 4};
    std::shared_ptr<Shell> shell_ = make_shell();
};

// Ready comes only with the handle in the slot; the stop asks the engine to
// quit with the token and the desktop header, and reaps it.
TEST_F(EngineTask, ReadyEngineIsStoredThenStoppedInOrder) {
    const EngineStatus status = start();
    ASSERT_TRUE(std::holds_alternative<EngineReady>(status)) << message_of(status);
    const auto stored = slot_fields();
    ASSERT_TRUE(stored);
    const std::string base_url = with_port("http://127.0.0.1:{port}/", port());
    EXPECT_EQ(stored->base_url, base_url);
    EXPECT_EQ(stored->token, wait_for_report(report_path())["token"]);
    EXPECT_TRUE(logged(log::kLib, "engine ready at " + base_url, 0ms));
    EXPECT_TRUE(logged(log::kEngine, "engine: stand-in: request GET /api/health token valid", 0ms));

    stop();
    EXPECT_TRUE(logged(log::kEngine, "engine: stand-in: request POST /api/desktop/quit token valid desktop 1"));
    EXPECT_TRUE(logged(log::kEngine, "engine: stand-in: quit requested; exiting"));
    EXPECT_TRUE(already_reaped(stored->child.pid));
    EXPECT_FALSE(slot_fields());
    EXPECT_TRUE(warnings_and_errors().empty());

    // Nothing is left to stop: no request, no log line.
    const std::size_t before_second = log_capture().mark();
    stop();
    EXPECT_EQ(log_capture().mark(), before_second);
}

// Standard input closes right after the quit request: an engine that ignores
// the request still ends, and no kill is needed.
TEST_F(EngineTask, ClosedStandardInputEndsAnEngineThatIgnoresTheQuit) {
    env_.set("STANDIN_IGNORE_QUIT", "1");
    ASSERT_TRUE(std::holds_alternative<EngineReady>(start()));
    stop();
    EXPECT_TRUE(logged(log::kEngine, "engine: stand-in: quit requested; ignoring it"));
    EXPECT_TRUE(logged(log::kEngine, "engine: stand-in: standard input closed; exiting"));
    EXPECT_TRUE(already_reaped(pid()));
    EXPECT_TRUE(warnings_and_errors().empty());
}

// Takes the full 12 s of the stop deadline.
TEST_F(EngineTask, EngineThatIgnoresEverythingIsKilledAndReaped) {
    env_.set("STANDIN_IGNORE_QUIT", "1");
    env_.set("STANDIN_IGNORE_STDIN_EOF", "1");
    ASSERT_TRUE(std::holds_alternative<EngineReady>(start()));
    stop();
    EXPECT_TRUE(log_capture().has(mark_, log::kEngine, "engine did not stop in time; killing it"));
    EXPECT_TRUE(already_reaped(pid()));
    EXPECT_FALSE(slot_fields());
}

// A stop while the engine is still starting finds nothing; the start then
// goes on to Ready as usual.
TEST_F(EngineTask, StopDuringStartFindsNothing) {
    env_.set("STANDIN_ANNOUNCE_DELAY_MS", "500");
    auto receiver = shell_->status->subscribe();
    rt_.spawn(run_engine(rt_, log_dir(), std::nullopt, shell_), "run_engine");
    stop();
    EXPECT_TRUE(std::holds_alternative<EngineStarting>(receiver.borrow()));
    EXPECT_TRUE(std::holds_alternative<EngineReady>(run_task(rt_, outcome(std::move(receiver)))));
    EXPECT_TRUE(slot_fields());
    stop();
}

// Refused connections are retried silently until the engine answers.
TEST_F(EngineTask, EngineThatRefusesConnectionsAtFirstBecomesReady) {
    env_.set("STANDIN_REFUSE_MS", "1500");
    ASSERT_TRUE(std::holds_alternative<EngineReady>(start()));
    std::vector<std::string> own_lines;
    for (auto& line : log_capture().since(mark_)) {
        if (line.target == log::kLib) own_lines.push_back(line.message);
    }
    EXPECT_EQ(own_lines, (std::vector<std::string>{"engine: " + stand_in_path().string(),
                                                   with_port("engine ready at http://127.0.0.1:{port}/", port())}));
    stop();
}

TEST_F(EngineTask, LaunchFailureIsLoggedAndPublished) {
    env_.set("QUORVEL_ENGINE", "");
    const EngineStatus status = start();
    const std::string message = "cannot start the drawing engine: No such file or directory";
    EXPECT_EQ(message_of(status), message);
    EXPECT_TRUE(log_capture().has(mark_, log::kLib, "engine failed: " + message));
    EXPECT_EQ(warnings_and_errors().size(), 1u);
    // No engine, so the stop has nothing to do.
    stop();
    EXPECT_EQ(warnings_and_errors().size(), 1u);
}

struct HealthCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    bool ready;
};

class Health : public EngineTask, public ::testing::WithParamInterface<HealthCase> {};

// Only a JSON object whose "ok" is the boolean true is healthy, whatever the
// status code. An unhealthy engine is given up after the probe deadline: its
// standard input closes, it is not killed, and once it has ended it is reaped
// without anyone waiting for it.
TEST_P(Health, OnlyOkTrueIsHealthy) {
    const HealthCase& c = GetParam();
    for (const auto& [name, value] : c.env) env_.set(name, value);

    const EngineStatus status = start(ProbeLimits{.deadline = 1500ms});
    if (c.ready) {
        EXPECT_TRUE(std::holds_alternative<EngineReady>(status)) << message_of(status);
        stop();
        return;
    }
    EXPECT_EQ(message_of(status), kNotAnswering);
    EXPECT_TRUE(log_capture().has(mark_, log::kLib, std::string("engine failed: ") + kNotAnswering));
    EXPECT_FALSE(slot_fields());
    EXPECT_TRUE(reaped_within(pid(), 10s));
}

// An engine that outlives its closed standard input is left running after
// the failed probe, and reaped once it ends (here by a signal of the test's).
TEST_F(EngineTask, EngineLeftRunningAfterAFailedProbeIsReapedOnceItEnds) {
    env_.set("STANDIN_HEALTH_BODY", R"({"ok":false})");
    env_.set("STANDIN_IGNORE_STDIN_EOF", "1");
    EXPECT_EQ(message_of(start(ProbeLimits{.deadline = 500ms})), kNotAnswering);
    EXPECT_TRUE(logged(log::kEngine, "engine: stand-in: standard input closed; ignoring it"));
    const auto state = process_state(pid());
    ASSERT_TRUE(state);
    EXPECT_NE(*state, 'Z');

    ASSERT_EQ(::kill(pid(), SIGTERM), 0);
    EXPECT_TRUE(reaped_within(pid(), 10s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Health,
    ::testing::Values(
        HealthCase{
            "Status500OkTrue", {{"STANDIN_HEALTH_STATUS", "500"}, {"STANDIN_HEALTH_BODY", R"({"ok":true})"}}, true},
        HealthCase{"OkText", {{"STANDIN_HEALTH_BODY", R"({"ok":"true"})"}}, false},
        HealthCase{"OkOne", {{"STANDIN_HEALTH_BODY", R"({"ok":1})"}}, false},
        HealthCase{"OkFalse", {{"STANDIN_HEALTH_BODY", R"({"ok":false})"}}, false},
        HealthCase{"OkMissing", {{"STANDIN_HEALTH_BODY", R"({"healthy":true})"}}, false},
        HealthCase{"BareTrue", {{"STANDIN_HEALTH_BODY", "true"}}, false},
        HealthCase{"NotJson", {{"STANDIN_HEALTH_BODY", "ok"}}, false},
        // The probe address runs the port into the path and is invalid.
        HealthCase{"NoFinalSlash", {{"STANDIN_ANNOUNCE_TEXT", "QUORVEL_LISTEN http://127.0.0.1:{port}\n"}}, false},
        HealthCase{"ExitRightAfterAnnouncing", {{"STANDIN_EXIT_AFTER_ANNOUNCE", "1"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::engine

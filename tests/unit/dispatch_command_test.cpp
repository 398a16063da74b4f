/*
 * Drives dispatch_command through a TestApp, as a page would, and compares whole replies. The
 * fixture puts a PendingOpen, a QuitGate and a Shell into the app's managed state and keeps
 * pointers to the first and the last, so a test can store a path or publish an engine status and
 * then see what a command makes of it. Calls go in through inject, which hands back a future, and
 * call waits on that future with a limit. The engine status starts as EngineStarting, so open_app
 * stays unanswered until a test publishes another one.
 */
#include "lib/dispatch_command.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "lib/shell.hpp"
#include "menu/pending_open.hpp"
#include "menu/quit_gate.hpp"
#include "platform/testing/test_app.hpp"
#include "support/granting_context.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::testing::TestApp;
using platform::testing::TestReply;

constexpr const char* kGatePage = "quorvel://localhost/index.html";

// Every name the tests call may be called from anywhere, so that what is
// seen is the dispatcher's own answer.
platform::Context open_context() {
    // "x" is granted although no command has that name, so a call to it gets past the permission
    // check and shows the dispatcher's "not found" answer.
    return testing::context_granting({"open_app", "update_check", "update_install", "pick_folder", "pick_open_path",
                                      "pick_save_path", "quit_ack", "quit_answer", "take_pending_open", "x"});
}

TestReply failure(const std::string& text) { return TestReply{false, json(text)}; }

class DispatchCommandTest : public ::testing::Test {
protected:
    DispatchCommandTest() {
        platform::AppSettings settings;
        // The state gets copies of the shared pointers, so the commands and the tests work on the
        // same objects. All of this has to come before settings is moved into the app.
        settings.state->manage(pending);
        settings.state->manage(std::make_shared<menu::QuitGate>());
        settings.state->manage(shell);
        settings.commands = dispatch_command;
        app = std::make_unique<TestApp>(open_context(), std::move(settings));
        app->add_window("main", kGatePage);
    }

    std::future<TestReply> inject(std::optional<std::string> window, const std::string& command, json args) {
        return app->inject_call(std::move(window), kGatePage, command, std::move(args));
    }

    // The limit turns a command that never answers into a failed comparison with "no answer"
    // instead of a test run that hangs.
    TestReply call(std::optional<std::string> window, const std::string& command, json args = json::object()) {
        auto reply = inject(std::move(window), command, std::move(args));
        if (reply.wait_for(10s) != std::future_status::ready) return failure("no answer");
        return reply.get();
    }

    void start_engine(const std::string& base_url, const std::string& token) {
        // The slot's lock can only be awaited, so a coroutine on the app's runtime stores the
        // handle. stored.get() blocks until that is done, and only then is EngineReady published:
        // whoever wakes on the status finds the handle in place. No process stands behind the
        // handle, just an address and a token.
        auto stored = asio::co_spawn(
            app->runtime().executor(),
            [this, base_url, token]() -> runtime::Task<void> {
                auto slot = co_await shell->engine_slot.lock();
                *slot = engine::EngineHandle{.base_url = base_url, .token = token, .child = {}, .stdin_pipe = {}};
            },
            asio::use_future);
        stored.get();
        shell->status->publish(EngineReady{});
    }

    // The default initializers of pending and shell run before the constructor body, which needs
    // both. As app is declared last it is destroyed first, while the fixture still holds the two
    // objects.
    std::shared_ptr<menu::PendingOpen> pending = std::make_shared<menu::PendingOpen>();
    std::shared_ptr<Shell> shell = std::make_shared<Shell>(std::make_shared<EngineStatusSender>(EngineStarting{}));
    std::unique_ptr<TestApp> app;
};

TEST_F(DispatchCommandTest, AnUnknownCommandIsNotFound) {
    EXPECT_EQ(call("main", "x"), failure("Command x not found"));
    EXPECT_EQ(call("main", "Open_app"), failure("Command Open_app not allowed by ACL")) << "names compare with case";
}

TEST_F(DispatchCommandTest, RefusesPageArgumentsThatBreakTheirRule) {
    struct Case {
        const char* command;
        json args;
        const char* error;
    };
    // Null in place of all arguments reads as an empty object, so the first two cases miss the
    // same key. Nothing is converted: neither 1 nor "true" passes for a boolean. Null fails a
    // required value but not an optional one, so with title null and start an array it is start
    // that is reported.
    const Case cases[] = {
        {"pick_save_path", json::object(),
         "invalid args `name` for command `pick_save_path`: command pick_save_path missing required key name"},
        {"pick_save_path", nullptr,
         "invalid args `name` for command `pick_save_path`: command pick_save_path missing required key name"},
        {"pick_save_path",
         {{"name", nullptr}},
         "invalid args `name` for command `pick_save_path`: type must be string, but is null"},
        {"pick_save_path",
         {{"name", 3}},
         "invalid args `name` for command `pick_save_path`: type must be string, but is number"},
        {"quit_answer", json::object(),
         "invalid args `quit` for command `quit_answer`: command quit_answer missing required key quit"},
        {"quit_answer",
         {{"quit", "true"}},
         "invalid args `quit` for command `quit_answer`: type must be boolean, but is string"},
        {"quit_answer",
         {{"quit", nullptr}},
         "invalid args `quit` for command `quit_answer`: type must be boolean, but is null"},
        {"quit_answer",
         {{"quit", 1}},
         "invalid args `quit` for command `quit_answer`: type must be boolean, but is number"},
        {"pick_folder",
         {{"title", 5}},
         "invalid args `title` for command `pick_folder`: type must be string, but is number"},
        {"pick_folder",
         {{"title", nullptr}, {"start", json::array()}},
         "invalid args `start` for command `pick_folder`: type must be string, but is array"},
        // The first value that fails ends the call.
        {"pick_folder",
         {{"title", false}, {"start", 1}},
         "invalid args `title` for command `pick_folder`: type must be string, but is boolean"},
    };
    for (const auto& [command, args, error] : cases) {
        EXPECT_EQ(call("main", command, args), failure(error)) << command << " " << args.dump();
    }
}

TEST_F(DispatchCommandTest, ArgumentsThatKeepTheirRuleReachTheBody) {
    // An optional text that is null counts as not given. This app has no
    // dialog component, so the body's own failure is the answer.
    EXPECT_EQ(call("main", "pick_folder", {{"title", nullptr}, {"start", nullptr}}),
              failure("the dialog component is not registered"));
    // A key the command does not know, such as extra, is passed over without an error.
    EXPECT_EQ(call("main", "pick_folder", {{"title", "Export to"}, {"start", "/tmp"}, {"extra", 1}}),
              failure("the dialog component is not registered"));
    EXPECT_EQ(call("main", "quit_answer", {{"quit", false}}), (TestReply{true, nullptr}));
}

TEST_F(DispatchCommandTest, AWebviewInNoWindowCannotCallTheWindowsCommands) {
    // call sends an empty object here, so pick_save_path also lacks name and quit_answer lacks
    // quit, yet neither is reported.
    for (const char* command : {"pick_folder", "pick_open_path", "pick_save_path", "quit_ack", "quit_answer"}) {
        // The window is taken before any page argument, so its error wins.
        EXPECT_EQ(call(std::nullopt, command), failure(platform::kNotAWebviewWindow)) << command;
    }
    EXPECT_EQ(call(std::nullopt, "take_pending_open"), (TestReply{true, nullptr})) << "needs no window";
}

TEST_F(DispatchCommandTest, TakePendingOpenHandsOutTheKeptPathOnce) {
    pending->put("/home/ana/Bracket.BREVITRACE");
    EXPECT_EQ(call("main", "take_pending_open"), (TestReply{true, "/home/ana/Bracket.BREVITRACE"}));
    // The first call emptied the store, and an empty store is a success with null, not an error.
    EXPECT_EQ(call("main", "take_pending_open"), (TestReply{true, nullptr}));
}

TEST_F(DispatchCommandTest, UpdateCheckWithoutAnUpdaterOffersNoUpdate) {
    EXPECT_EQ(call("main", "update_check"), (TestReply{true, nullptr}));
}

TEST_F(DispatchCommandTest, OpenAppAnswersTheSessionAddress) {
    const std::string token(64, 'f');
    // The base address already ends in a slash, so the command's path follows it directly and the
    // token closes the query unchanged.
    start_engine("http://127.0.0.1:40001/", token);
    EXPECT_EQ(call("main", "open_app"), (TestReply{true, "http://127.0.0.1:40001/__quorvel/session?t=" + token}));
}

TEST_F(DispatchCommandTest, AWaitingTaskHoldsUpNeitherTheDeliveringThreadNorOtherCalls) {
    // No engine status but EngineStarting has been published yet, so this call has nothing to
    // answer with and must suspend rather than block.
    auto waiting = inject("main", "open_app", nullptr);
    pending->put("/jobs/a.brevitrace");
    EXPECT_EQ(call("main", "take_pending_open"), (TestReply{true, "/jobs/a.brevitrace"}));
    app->settle();
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "open_app is still waiting for the engine";

    // Publishing a failure wakes the waiting call, which passes the text on as its own error. The
    // ASSERT guards the get() below, which would block for good on a future without an answer.
    shell->status->publish(EngineFailed{"the drawing engine is not answering"});
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), failure("the drawing engine is not answering"));
}

}  // namespace
}  // namespace quorvel

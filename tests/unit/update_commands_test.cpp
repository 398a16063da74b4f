// update_check and update_install against an HTTPS server of the test's own,
// with packages signed by the minisign tool, a scratch installation and the
// stand-in engine running: every bad input leaves both as they were, and a
// good release replaces the executable, stops the engine and restarts.

#include "lib/update_commands.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "engine/engine_task.hpp"
#include "lib/dispatch_command.hpp"
#include "platform/testing/test_app.hpp"
#include "platform/updater/updater.hpp"
#include "support/engine_test_support.hpp"
#include "support/granting_context.hpp"
#include "support/https_test_server.hpp"
#include "support/minisign_tool.hpp"

namespace quorvel {
namespace {

using namespace quorvel::testing;
using nlohmann::json;
using platform::testing::TestApp;
using platform::testing::TestReply;

constexpr const char* kGatePage = "quorvel://localhost/index.html";
constexpr const char* kManifestPath = "/desktop/linux-x86_64/latest.json";
constexpr const char* kOldExecutable = "#!/bin/sh\necho 0.3.0\n";
constexpr const char* kNewExecutable = "#!/bin/sh\necho 0.4.0\n";

// Each test gets its own server, keys, installed executable and shell, but no app until it calls
// start(), because the endpoint is fixed at that point. publish() and announce() set what the
// server offers, call() runs a command as the page would, and expect_untouched() checks that a
// refused or needless update had no effect.
class UpdateCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready()) << "the test server did not start";
        // The updater's HTTPS client has to accept the test server's certificate, and this
        // variable names the authority that issued it. It must be set before the app makes a
        // request.
        env.set("SSL_CERT_FILE", server.certificate_authority().string());
        env.set("QUORVEL_ENGINE", stand_in_path().string());
        env.set("STANDIN_REPORT", (scratch.path() / "engine-report.json").string());
        key = make_minisign_key(scratch.path(), "release");
        // The app is given only the first key. This one exists to sign packages that it must
        // refuse.
        other_key = make_minisign_key(scratch.path(), "other");
        fs::create_directories(bin);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its mode is changed.
        std::ofstream(executable) << kOldExecutable;
        ::chmod(executable.c_str(), 0755);
        // Remembers the log position, so that a test counts only the lines written after its own
        // set-up.
        mark = log_capture().mark();
    }

    void TearDown() override {
        // The app is null when set-up failed, when a test never called start(), or when it has
        // reset the app itself. After a successful install this stops an engine that has already
        // gone.
        if (app) run_task(app->runtime(), engine::stop_engine(app->runtime(), *shell));
    }

    // The app, its updater set to `endpoint` and the engine started.
    void start(std::string endpoint = "") {
        // The updater fills in the two placeholders, giving linux-x86_64 here, so this address
        // must come out equal to kManifestPath.
        if (endpoint.empty()) endpoint = server.base() + "/desktop/{{target}}-{{arch}}/latest.json";
        platform::Context context = context_granting({"update_check", "update_install"});
        context.config.component_settings["updater"] = {
            {"endpoints", {endpoint}}, {"pubkey", key.public_line()}, {"windows", {{"installMode", "passive"}}}};
        // The version offers are compared with: 0.4.0 is newer, while 0.3.0 and 0.2.1 are not.
        context.package.version = platform::SemVer::parse("0.3.0").value();
        platform::AppSettings settings;
        settings.components.updater = true;
        // The app's state and run_engine below share this one shell, so the install command can
        // find and stop the very engine that was started.
        settings.state->manage(shell);
        settings.commands = dispatch_command;
        app = std::make_unique<TestApp>(std::move(context), std::move(settings));
        app->add_window("main", kGatePage);
        // Points the installation at the scratch file. Otherwise a successful update would not be
        // aimed at the file these tests inspect.
        app->set_executable_path(executable);

        // Subscribes before the engine task is spawned, so a status change that comes at once is
        // not missed.
        auto receiver = shell->status->subscribe();
        app->runtime().spawn(engine::run_engine(app->runtime(), scratch.path() / "logs", std::nullopt, shell),
                             "run_engine");
        // The receiver is a parameter, not a capture, because a coroutine keeps its parameters in
        // its own frame while captures stay in the lambda object. The loop ends on any status
        // other than starting, failure included, which is why the engine is checked separately
        // afterwards.
        run_task(app->runtime(), [](runtime::WatchReceiver<EngineStatus> status) -> runtime::Task<void> {
            while (std::holds_alternative<EngineStarting>(status.borrow())) co_await status.changed();
        }(std::move(receiver)));
        ASSERT_TRUE(engine_running()) << "the stand-in engine did not start";
    }

    bool engine_running() {
        return run_task(app->runtime(), [](Shell& shell) -> runtime::Task<bool> {
            // The slot is held while its process is probed. Signal 0 delivers nothing and only
            // asks whether the process exists, and the has_value() test must come first because
            // the slot is empty once the engine has stopped.
            auto slot = co_await shell.engine_slot.lock();
            co_return slot->has_value() && ::kill((*slot)->child.pid, 0) == 0;
        }(*shell));
    }

    // A release of `version` whose package holds `contents`, signed with
    // `by`, announced by the manifest.
    void publish(const std::string& version, const std::string& contents, const MinisignKeyFiles& by,
                 const std::string& package_path = "/packages/quorvel-desktop") {
        const fs::path file = scratch.path() / "published-package";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
        // The trusted comment names the version, and the signature is kept in the fixture so that
        // a test can edit it or announce it again with another address.
        signature = minisign_signature(by, file, "quorvel-desktop " + version);
        // The package is in place before the manifest that points to it.
        server.answer(package_path, {.body = contents});
        announce(version, server.base() + package_path, signature);
    }

    // Replaces only the manifest and leaves the package answer alone, so a test can publish a good
    // release and then describe it wrongly.
    void announce(const std::string& version, const std::string& url, const std::string& signature_text) {
        const json manifest = {{"version", version},
                               {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature_text}}}}}};
        server.answer(kManifestPath, {.body = manifest.dump()});
    }

    TestReply call(const std::string& command, std::chrono::seconds limit = 60s) {
        auto reply = app->inject_call("main", kGatePage, command);
        // A command that never answers becomes an ordinary failed reply, which matches no expected
        // value, so the test fails with a readable text instead of hanging.
        if (reply.wait_for(limit) != std::future_status::ready) return TestReply{false, "no answer"};
        return reply.get();
    }

    // Nothing installed, nothing left beside the executable, no restart, and
    // the engine still running.
    void expect_untouched(const std::string& what) {
        EXPECT_EQ(read_file(executable), kOldExecutable) << what;
        std::vector<std::string> in_bin;
        for (const auto& entry : fs::directory_iterator(bin)) in_bin.push_back(entry.path().filename().string());
        // Comparing the whole listing also catches a leftover temporary file, whatever its name.
        EXPECT_EQ(in_bin, std::vector<std::string>{"quorvel-desktop"}) << what;
        EXPECT_EQ(app->restarts(), 0) << what;
        EXPECT_TRUE(engine_running()) << what;
    }

    // Order matters here: the server and the paths below are built from the scratch folder, so it
    // must come first. Destruction runs backwards, so the app goes before the shell, the server
    // and the folder.
    ScratchDir scratch;
    ScopedEnv env;
    HttpsTestServer server{scratch.path()};
    MinisignKeyFiles key, other_key;
    std::string signature;
    fs::path bin = scratch.path() / "bundle" / "bin";
    fs::path executable = bin / "quorvel-desktop";
    std::shared_ptr<Shell> shell = make_shell();
    std::unique_ptr<TestApp> app;
    std::size_t mark = 0;
};

TEST_F(UpdateCommands, CheckAnswersTheNewerVersionOrNull) {
    start();
    publish("0.4.0", kNewExecutable, key);
    EXPECT_EQ(call("update_check"), (TestReply{true, "0.4.0"}));
    // The same version and an older one both answer null, so equality is not enough to offer an
    // update.
    for (const char* version : {"0.3.0", "0.2.1"}) {
        publish(version, kNewExecutable, key);
        EXPECT_EQ(call("update_check"), (TestReply{true, nullptr})) << version;
    }
    // One manifest request for each of the three checks, and none for the package, although one
    // was published every time.
    EXPECT_EQ(server.requested(), std::vector<std::string>(3, kManifestPath)) << "a check downloads nothing else";
    expect_untouched("after the checks");
}

TEST_F(UpdateCommands, AFailedCheckAnswersNullAndWarnsOnce) {
    start();
    server.answer(kManifestPath, {.body = "<html>gone</html>"});
    // The page cannot tell a failed check from having no update, since both answer null. The
    // reason goes to the log alone.
    EXPECT_EQ(call("update_check"), (TestReply{true, nullptr}));
    std::vector<std::string> warnings;
    for (const auto& line : log_capture().since(mark)) {
        if (line.level == log::Level::Warn) warnings.push_back(line.message);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{"update check failed: the update manifest is not JSON"});
}

TEST_F(UpdateCommands, InstallWithNothingNewerDownloadsNothing) {
    start();
    for (const char* version : {"0.3.0", "0.2.9"}) {
        // The package is served and correctly signed, so the version comparison is the only thing
        // that can stop this install.
        publish(version, kNewExecutable, key);
        EXPECT_EQ(call("update_install"), (TestReply{true, nullptr})) << version;
    }
    EXPECT_EQ(server.requested(), std::vector<std::string>(2, kManifestPath));
    expect_untouched("no update");
}

// One app and engine serve all the cases. Server answers persist from one case to the next, so
// each case sets the manifest again, and those that need a package publish it afresh before
// spoiling it.
TEST_F(UpdateCommands, EveryBadInputFailsWithTheUpdatersTextAndTouchesNothing) {
    start();
    const auto tampered = [](std::string text) {
        // Flips one bit: in the new executable the sixth byte turns from 'n' into 'N'. The length
        // stays the same, so only the signature can give the change away.
        text[5] ^= 0x20;
        return text;
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string error;  // the whole text, or its beginning when it ends in "…"
    } cases[] = {
        {"a manifest that is not JSON", [&] { server.answer(kManifestPath, {.body = "not json"}); },
         "the update manifest is not JSON"},
        {"a manifest without this platform",
         [&] { server.answer(kManifestPath, {.body = R"({"version":"0.4.0","platforms":{"linux-riscv64":{}}})"}); },
         "the update manifest has no package for linux-x86_64"},
        {"a manifest the server does not have", [&] { server.answer(kManifestPath, {.status = 404}); },
         "cannot fetch the update manifest: …"},
        {"a package whose byte flipped",
         [&] {
             publish("0.4.0", kNewExecutable, key);
             // The manifest still carries the signature of the original bytes, while the server
             // now hands out altered ones.
             server.answer("/packages/quorvel-desktop", {.body = tampered(kNewExecutable)});
         },
         "the update package does not match its signature"},
        {"a package signed with another key", [&] { publish("0.4.0", kNewExecutable, other_key); },
         "the update package is signed with another key"},
        {"an edited trusted comment",
         [&] {
             publish("0.4.0", kNewExecutable, key);
             std::string edited = signature;
             const auto at = edited.find("quorvel-desktop 0.4.0");
             // The text replaced is 21 characters long, 15 for the name, one space and 5 for the
             // version, and so is the new one. The signature over the package stays valid, so it
             // is the comment's own signature that must fail.
             edited.replace(at, 21, "quorvel-desktop 9.9.9");
             announce("0.4.0", server.base() + "/packages/quorvel-desktop", edited);
         },
         "the trusted comment of the update signature does not verify"},
        {"a package on http",
         [&] {
             publish("0.4.0", kNewExecutable, key);
             // Must follow publish(), which announces the https address and would otherwise
             // overwrite this one.
             announce("0.4.0", "http://127.0.0.1:1/packages/quorvel-desktop", signature);
         },
         "the update package address is not https: http://127.0.0.1:1/packages/quorvel-desktop"},
        {"a download that breaks off",
         [&] {
             publish("0.4.0", kNewExecutable, key);
             // Stops after 9 of the 21 bytes, so a partial file must neither be installed nor left
             // behind.
             server.answer("/packages/quorvel-desktop", {.body = kNewExecutable, .break_after = 9});
         },
         "cannot download the update: …"},
        {"a package larger than the updater takes",
         [&] {
             publish("0.4.0", kNewExecutable, key);
             // One byte beyond the updater's own limit, so the case follows along if that limit is
             // changed.
             server.answer("/packages/quorvel-desktop", {.endless_size = platform::updater::kPackageLimit + 1});
         },
         "cannot download the update: …"},
    };
    for (const auto& c : cases) {
        c.arrange();
        const TestReply reply = call("update_install");
        EXPECT_FALSE(reply.ok) << c.name;
        // A reply that is not a string is printed as JSON, so that the mismatch shows up in the
        // failure text.
        const std::string text = reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
        if (c.error.ends_with("…")) {
            // The ellipsis takes several bytes in UTF-8, so its size is measured, not assumed to
            // be one. The check below also wants something after the prefix, so an error with an
            // empty reason fails.
            const std::string start = c.error.substr(0, c.error.size() - std::string("…").size());
            EXPECT_TRUE(text.starts_with(start) && text.size() > start.size()) << c.name << ": " << text;
        } else {
            EXPECT_EQ(text, c.error) << c.name;
        }
        expect_untouched(c.name);
    }
}

TEST_F(UpdateCommands, AnUnreachableServerOrAnHttpEndpointIsTheUpdatersError) {
    const struct {
        const char* name;
        std::string endpoint;
        std::string error_start;
    } cases[] = {
        {"nobody listens", "https://127.0.0.1:1/desktop/{{target}}-{{arch}}/latest.json",
         "cannot fetch the update manifest: "},
        {"http", "http://127.0.0.1:1/desktop/{{target}}-{{arch}}/latest.json",
         "the update endpoint is not https: http://127.0.0.1:1/desktop/linux-x86_64/latest.json"},
    };
    for (const auto& c : cases) {
        // The endpoint is read from the settings at start, so each case needs a new app.
        start(c.endpoint);
        const TestReply reply = call("update_install");
        ASSERT_TRUE(reply.value.is_string()) << c.name;
        EXPECT_FALSE(reply.ok) << c.name;
        EXPECT_TRUE(reply.value.get<std::string>().starts_with(c.error_start)) << c.name << ": " << reply.value;
        expect_untouched(c.name);
        // The engine is stopped while the app's runtime still exists to run the task. The next
        // round then starts with a fresh shell, and after the last one TearDown finds no app and
        // does nothing.
        run_task(app->runtime(), engine::stop_engine(app->runtime(), *shell));
        app.reset();
        shell = make_shell();
    }
}

TEST_F(UpdateCommands, AGoodReleaseReplacesTheExecutableStopsTheEngineAndRestarts) {
    start();
    // Noted before the install, because the slot no longer holds the process once the engine has
    // been stopped.
    const pid_t engine_pid = wait_for_report(scratch.path() / "engine-report.json")["pid"].get<pid_t>();
    publish("0.4.0", kNewExecutable, key);

    // Uses inject_call directly, since call() waits for a reply and a successful install gives
    // none. The restart count is polled instead, up to the deadline.
    auto reply = app->inject_call("main", kGatePage, "update_install");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app->restarts() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);

    ASSERT_EQ(app->restarts(), 1);
    EXPECT_EQ(app->exit_requests(), std::vector<int>{2147483647});
    EXPECT_EQ(read_file(executable), kNewExecutable);
    struct stat info {};
    ASSERT_EQ(::stat(executable.c_str(), &info), 0);
    // The mode set on the old executable must carry over, or the restarted program could not be
    // run.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // The engine went before the restart was asked for.
    EXPECT_FALSE(engine_running());
    // An empty slot does not prove that the process ended, so the noted id is checked as well.
    // This would catch an engine that was merely forgotten and left running.
    EXPECT_TRUE(already_reaped(engine_pid) || ::kill(engine_pid, 0) != 0);
    // No reply is sent: the call is dropped with the page that made it.
    if (reply.wait_for(200ms) == std::future_status::ready) {
        // A dropped call may show up as a broken promise, which makes get() throw, or as a future
        // that never becomes ready. Both are accepted, but a real reply is not.
        EXPECT_THROW(reply.get(), std::future_error);
    }
}

}  // namespace
}  // namespace quorvel

#include "engine/engine_launch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "support/engine_test_support.hpp"

namespace quorvel::engine {
namespace {

using namespace quorvel::testing;
using quorvel::testing::PrintTo;

// In a signal mask signal n is bit n - 1, so 32 and 33 are bits 31 and 32, together 0x180000000.
constexpr unsigned long long kGlibcInternalSignals = (1ull << (32 - 1)) | (1ull << (33 - 1));
constexpr char kMissing[] = "The drawing engine is missing from this installation. Reinstall Brevitrace.";

class EngineLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        mark_ = log_capture().mark();
        for (const char* name :
             {"QUORVEL_TOKEN", "STANDIN_ANNOUNCE_TEXT", "STANDIN_ANNOUNCE_DELAY_MS", "STANDIN_EXIT_BEFORE_ANNOUNCE",
              "STANDIN_SIGNAL_BEFORE_ANNOUNCE", "STANDIN_EXIT_AFTER_ANNOUNCE", "STANDIN_IGNORE_STDIN_EOF"}) {
            env_.unset(name);
        }
        env_.set("QUORVEL_ENGINE", stand_in_path().string());
        env_.set("STANDIN_REPORT", report_path().string());
    }

    // The fixture does not create this folder. The launch makes it when it gets that far, and
    // NothingIsDone relies on its absence.
    fs::path log_dir() const { return scratch_.path() / "data" / "logs"; }
    fs::path report_path() const { return scratch_.path() / "report.json"; }
    fs::path capture_path() const { return log_dir() / "engine-stderr.log"; }

    // Closing its standard input ends the stand-in; we then reap it.
    static std::optional<int> finish(EngineHandle handle) {
        // Order matters: the engine has no reason to exit while the pipe is open, so reaping first
        // would wait for nothing. The result is the raw wait status, to be read with WIFEXITED and
        // its kin.
        const pid_t pid = handle.child.pid;
        handle.stdin_pipe.reset();
        return reap(pid);
    }

    ScratchDir scratch_;
    ScopedEnv env_;
    std::size_t mark_ = 0;
    // Declared last and so destroyed first, while the environment and the scratch folder are still
    // there.
    runtime::Runtime rt_{1, 1};
};

// The engine gets "--shell", the token and its three standard descriptors,
// with default signal dispositions and an empty mask, however the shell's
// own process is set up.
TEST_F(EngineLaunch, EngineStartsWithTheLaunchContractOnly) {
    // The set-up spoils what a child would inherit by default: a token variable, an open
    // descriptor, an ignored SIGPIPE and a blocked SIGTERM. Ignored signals and the mask survive
    // exec, so the launch itself has to undo them.
    env_.set("QUORVEL_TOKEN", "inherited-token");
    platform::UniqueFd stray(::open("/dev/null", O_RDONLY));  // not close-on-exec
    ASSERT_TRUE(stray);
    struct sigaction ignore_pipe {};
    ignore_pipe.sa_handler = SIG_IGN;
    struct sigaction previous_pipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore_pipe, &previous_pipe), 0);
    sigset_t term;
    sigset_t previous_mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previous_mask), 0);

    auto handle = start_engine(rt_, log_dir(), std::nullopt);

    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGPIPE, &previous_pipe, nullptr);
    // Checked only once the mask and the SIGPIPE action are restored: a failed ASSERT leaves the
    // test at once, and the changes would stay for later tests in this process.
    ASSERT_TRUE(handle) << handle.error();

    // Another process writes the report, so it has to be waited for rather than read straight
    // away.
    const auto report = wait_for_report(report_path());
    const int port = report["port"];
    EXPECT_EQ(report["argv"], nlohmann::json::array({stand_in_path().string(), "--shell"}));
    EXPECT_EQ(report["token"], handle->token);
    EXPECT_EQ(handle->token.size(), 64u);
    EXPECT_TRUE(std::all_of(handle->token.begin(), handle->token.end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    // The stray descriptor was open during the launch, so a plain exec would have added its number
    // to this list.
    EXPECT_EQ(report["descriptors"], nlohmann::json::array({0, 1, 2}));
    EXPECT_EQ(report["sig_blk"], "0000000000000000");
    // glibc's posix_spawn leaves its two internal signals (32 and 33) ignored
    // and offers no way to reset them; every other signal is at its default.
    const auto ignored = std::stoull(report["sig_ign"].get<std::string>(), nullptr, 16);
    // With the two internal signals masked out, 0000000180000000 counts as nothing ignored, while
    // the inherited SIGPIPE, signal 13, would leave 0x1000 and fail.
    EXPECT_EQ(ignored & ~kGlibcInternalSignals, 0u) << report["sig_ign"];
    EXPECT_EQ(report["pid"], handle->child.pid);
    EXPECT_EQ(handle->base_url, with_port("http://127.0.0.1:{port}/", port));

    auto& log = log_capture();
    // The launch logs its own line under kLib and the engine's output under kEngine. These two
    // lines must exist by the time start_engine returns, so has is enough; later output needs
    // wait_for.
    EXPECT_TRUE(log.has(mark_, log::kLib, "engine: " + stand_in_path().string()));
    EXPECT_TRUE(log.has(mark_, log::kEngine, with_port("engine: QUORVEL_LISTEN http://127.0.0.1:{port}/", port)));
    // Reading goes on after the announcement.
    EXPECT_TRUE(log.wait_for(mark_, log::kEngine,
                             with_port("engine: stand-in: serving the drawing interface on port {port}", port)));

    const auto status = finish(std::move(handle).value());
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(log.wait_for(mark_, log::kEngine, "engine: stand-in: standard input closed; exiting"));
}

TEST_F(EngineLaunch, TokenIsNewForEachLaunch) { EXPECT_NE(make_token(), make_token()); }

TEST_F(EngineLaunch, BundledEngineIsFoundThroughALink) {
    // Without the variable the engine is looked for at engine/quorvel below the resources folder.
    // The log and argv[0] show the link's own path, not the path it points to.
    env_.unset("QUORVEL_ENGINE");
    const fs::path resources = scratch_.path() / "Resources";
    fs::create_directories(resources / "engine");
    fs::create_symlink(stand_in_path(), resources / "engine" / "quorvel");

    auto handle = start_engine(rt_, log_dir(), resources);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_TRUE(log_capture().has(mark_, log::kLib, "engine: " + (resources / "engine" / "quorvel").string()));
    EXPECT_EQ(wait_for_report(report_path())["argv"][0], (resources / "engine" / "quorvel").string());
    finish(std::move(handle).value());
}

// In each of these tables name becomes part of the test's name, for which GoogleTest accepts only
// letters, digits and underscores.
struct MissingCase {
    const char* name;
    std::optional<std::string> engine_variable;  // nothing: unset
    const char* quorvel_kind;                    // what resources/engine/quorvel is, or nullptr for no resources
};

class MissingEngine : public EngineLaunch, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingEngine, NothingIsDone) {
    const MissingCase& c = GetParam();
    if (c.engine_variable) {
        env_.set("QUORVEL_ENGINE", *c.engine_variable);
    } else {
        env_.unset("QUORVEL_ENGINE");
    }
    std::optional<fs::path> resources;
    if (c.quorvel_kind != nullptr) {
        resources = scratch_.path() / "Resources";
        const fs::path quorvel = *resources / "engine" / "quorvel";
        fs::create_directories(*resources / "engine");
        // The kind "nothing" matches neither branch below, which leaves an engine folder with no
        // quorvel in it.
        const std::string kind = c.quorvel_kind;
        if (kind == "folder") fs::create_directories(quorvel);
        if (kind == "link to folder") {
            fs::create_directories(scratch_.path() / "elsewhere");
            fs::create_symlink(scratch_.path() / "elsewhere", quorvel);
        }
    }

    auto handle = start_engine(rt_, log_dir(), resources);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), kMissing);
    // The search for the engine comes before any side effect, so a missing one leaves no log line
    // and no log folder.
    EXPECT_TRUE(log_capture().since(mark_).empty());
    EXPECT_FALSE(fs::exists(log_dir()));
}

// The byte 0xff never occurs in UTF-8. Such a variable gives the "missing" message, whereas an
// empty one is taken as a path and fails at the start, as the Empty case of CannotStart shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingEngine,
    ::testing::Values(MissingCase{"NoResources", std::nullopt, nullptr},
                      MissingCase{"NotThere", std::nullopt, "nothing"}, MissingCase{"Folder", std::nullopt, "folder"},
                      MissingCase{"LinkToFolder", std::nullopt, "link to folder"},
                      MissingCase{"VariableNotUnicode", std::string("/opt/\xff/quorvel"), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct CannotStartCase {
    const char* name;
    const char* engine;  // relative to the scratch folder unless empty or absolute
    const char* reason;
};

class CannotStart : public EngineLaunch, public ::testing::WithParamInterface<CannotStartCase> {};

TEST_P(CannotStart, MessageCarriesTheSystemError) {
    const CannotStartCase& c = GetParam();
    std::string engine = c.engine;
    if (engine == "plain-file") {
        engine = (scratch_.path() / "plain-file").string();
        std::ofstream(engine) << "not a program\n";
        // No one has the execute bit, and without any such bit even root is refused, so the case
        // does not depend on who runs the tests.
        fs::permissions(engine, fs::perms::owner_read | fs::perms::owner_write);
    }
    env_.set("QUORVEL_ENGINE", engine);

    // The scratch folder passed as resources holds no engine. A variable that is set, even to an
    // empty text, is tried as it stands; turning to the resources would give the "missing" message
    // instead.
    auto handle = start_engine(rt_, log_dir(), scratch_.path());
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), std::string("cannot start the drawing engine: ") + c.reason);
    EXPECT_TRUE(log_capture().has(mark_, log::kLib, "engine: " + engine));
    // The capture file is opened before the engine is started, so it exists even though no engine
    // ever wrote to it.
    EXPECT_TRUE(fs::exists(capture_path()));
    EXPECT_EQ(fs::file_size(capture_path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CannotStart,
                         ::testing::Values(CannotStartCase{"Empty", "", "No such file or directory"},
                                           CannotStartCase{"NoSuchFile", "/nonexistent/quorvel",
                                                           "No such file or directory"},
                                           CannotStartCase{"NotExecutable", "plain-file", "Permission denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineLaunch, CaptureFileThatCannotBeOpenedGivesTheSystemErrorAlone) {
    // Opening a folder for writing fails for root as well, which a change of permissions would not
    // ensure. The error comes without the "cannot start the drawing engine" prefix, because the
    // launch has not reached that step.
    fs::create_directories(capture_path());  // a folder in its place
    auto handle = start_engine(rt_, log_dir(), std::nullopt);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "Is a directory");
}

struct EarlyExitCase {
    const char* name;
    const char* variable;
    const char* value;
    const char* status_text;
    const char* stderr_text;
};

class EarlyExit : public EngineLaunch, public ::testing::WithParamInterface<EarlyExitCase> {};

// The message names the exit status and the capture file, which holds the
// engine's error output of this launch only.
TEST_P(EarlyExit, MessageNamesStatusAndCaptureFile) {
    const EarlyExitCase& c = GetParam();
    fs::create_directories(log_dir());
    // This text must be gone afterwards: a launch that appended to the file instead of emptying it
    // would fail the comparison at the end.
    std::ofstream(capture_path()) << "left over from the last run\n";
    env_.set(c.variable, c.value);

    auto handle = start_engine(rt_, log_dir(), std::nullopt);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), std::string("the drawing engine stopped during start-up (") + c.status_text + "); see " +
                                  capture_path().string());
    EXPECT_EQ(read_file(capture_path()), c.stderr_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyExit,
    ::testing::Values(EarlyExitCase{"ExitCode", "STANDIN_EXIT_BEFORE_ANNOUNCE", "3", "exit status: 3",
                                    "stand-in: exiting with status 3 before announcing\n"},
                      EarlyExitCase{"Signal", "STANDIN_SIGNAL_BEFORE_ANNOUNCE", "15", "signal: 15 (SIGTERM)",
                                    "stand-in: raising signal 15 before announcing\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine keeps running when its standard input closes, so only the kill
// can end it; the launch returns at once and the engine is reaped after it.
TEST_F(EngineLaunch, NoAnnouncementWithinTheLimitKillsTheEngineAndLeavesNoZombie) {
    env_.set("STANDIN_ANNOUNCE_TEXT", "");
    env_.set("STANDIN_IGNORE_STDIN_EOF", "1");
    // One second keeps the test short. The message is fixed text and speaks of 3 minutes whatever
    // limit is passed.
    auto handle = start_engine(rt_, log_dir(), std::nullopt, LaunchLimits{.wait_limit = 1s});
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "the drawing engine did not start within 3 minutes");
    // A failed launch returns no handle, so the pid comes from the report. Reaping goes on after
    // the return, hence the wait.
    EXPECT_TRUE(reaped_within(wait_for_report(report_path())["pid"].get<pid_t>(), 10s));
}

struct AnnouncementCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    const char* base_url;                // "{port}" is the stand-in's port
    std::vector<const char*> log_lines;  // each logged as "engine: " and the line
};

class Announcement : public EngineLaunch, public ::testing::WithParamInterface<AnnouncementCase> {};

// Trimming affects the address, not the log: BlanksAround logs the blanks after the address, and
// only the line ending is dropped, "\r\n" included. In OnlyBlanks nothing is left after trimming,
// and the launch still succeeds with an empty address.
TEST_P(Announcement, BaseAddressIsTheTrimmedRestOfTheFirstAnnouncement) {
    const AnnouncementCase& c = GetParam();
    for (const auto& [name, value] : c.env) env_.set(name, value);

    auto handle = start_engine(rt_, log_dir(), std::nullopt, LaunchLimits{.wait_limit = 10s});
    ASSERT_TRUE(handle) << handle.error();
    const int port = wait_for_report(report_path())["port"];
    EXPECT_EQ(handle->base_url, with_port(c.base_url, port));
    for (const char* line : c.log_lines) {
        // Lines after the first announcement, such as the second one in Twice, may be read only
        // after start_engine has returned, so each is waited for.
        EXPECT_TRUE(log_capture().wait_for(mark_, log::kEngine, with_port(std::string("engine: ") + line, port)))
            << line;
    }
    // The status is not checked, since in ExitRightAfter the engine ends by itself; it still has
    // to be reaped.
    finish(std::move(handle).value());
}

// An announcement needs the word, a blank and valid UTF-8, so the first three lines of
// NotAnnouncementsFirst do not count. In the log U+FFFD, the bytes ef bf bd, replaces what cannot
// be decoded: c3 lacks its second byte and is replaced while the 28 after it stays as "(", and the
// cut-off f0 9f 98 becomes a single replacement.
INSTANTIATE_TEST_SUITE_P(
    Cases, Announcement,
    ::testing::Values(
        AnnouncementCase{"BlanksAround",
                         {{"STANDIN_ANNOUNCE_TEXT", "QUORVEL_LISTEN   http://127.0.0.1:{port}/ \t \n"}},
                         "http://127.0.0.1:{port}/",
                         {"QUORVEL_LISTEN   http://127.0.0.1:{port}/ \t "}},
        AnnouncementCase{"UnicodeWhiteSpace",
                         {{"STANDIN_ANNOUNCE_TEXT", "QUORVEL_LISTEN \u3000http://127.0.0.1:{port}/\u00a0\u2029\n"}},
                         "http://127.0.0.1:{port}/",
                         {}},
        AnnouncementCase{"CarriageReturnLineFeed",
                         {{"STANDIN_ANNOUNCE_TEXT", "QUORVEL_LISTEN http://127.0.0.1:{port}/\r\n"}},
                         "http://127.0.0.1:{port}/",
                         {"QUORVEL_LISTEN http://127.0.0.1:{port}/"}},
        AnnouncementCase{"Twice",
                         {{"STANDIN_ANNOUNCE_TEXT",
                           "QUORVEL_LISTEN http://127.0.0.1:{port}/\nQUORVEL_LISTEN http://127.0.0.1:1/\n"}},
                         "http://127.0.0.1:{port}/",
                         {"QUORVEL_LISTEN http://127.0.0.1:{port}/", "QUORVEL_LISTEN http://127.0.0.1:1/"}},
        AnnouncementCase{"OnlyBlanks", {{"STANDIN_ANNOUNCE_TEXT", "QUORVEL_LISTEN    \n"}}, "", {}},
        AnnouncementCase{"NoFinalSlash",
                         {{"STANDIN_ANNOUNCE_TEXT", "QUORVEL_LISTEN http://127.0.0.1:{port}\n"}},
                         "http://127.0.0.1:{port}",
                         {}},
        // Lines that are no announcement are logged and passed over; a line
        // that is not UTF-8 is logged repaired and reading goes on.
        AnnouncementCase{
            "NotAnnouncementsFirst",
            {{"STANDIN_ANNOUNCE_TEXT",
              "QUORVEL_LISTEN\n"
              "QUORVEL_LISTENhttp://127.0.0.1:2/\n"
              "QUORVEL_LISTEN http://127.0.0.1:3/\xff\n"
              "bad \xc3\x28 \xf0\x9f\x98 line\n"
              "QUORVEL_LISTEN http://127.0.0.1:{port}/\n"}},
            "http://127.0.0.1:{port}/",
            {"QUORVEL_LISTEN", "QUORVEL_LISTENhttp://127.0.0.1:2/", "QUORVEL_LISTEN http://127.0.0.1:3/\xef\xbf\xbd",
             "bad \xef\xbf\xbd( \xef\xbf\xbd line", "QUORVEL_LISTEN http://127.0.0.1:{port}/"}},
        AnnouncementCase{"Late", {{"STANDIN_ANNOUNCE_DELAY_MS", "700"}}, "http://127.0.0.1:{port}/", {}},
        // Each pass of the wait looks for the address before it tests for exit.
        AnnouncementCase{"ExitRightAfter", {{"STANDIN_EXIT_AFTER_ANNOUNCE", "1"}}, "http://127.0.0.1:{port}/", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::engine

/*
 * Checks the way of a job file from a request to a page. The first two tables test plain
 * functions: one tells a job file by its path, the other turns an address into a local path. The
 * OpenRequests fixture then runs the handlers on a TestApp, where a path arrives directly, from a
 * later launch or from the system's list of opened addresses. It ends up either as a script in the
 * target window's page or in the PendingOpen slot, and the tests look at both places.
 */
#include "menu/open_requests.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "menu/page_bridge.hpp"
#include "menu/pending_open.hpp"
#include "menu/run_events.hpp"
#include "platform/testing/test_app.hpp"

namespace quorvel::menu {
namespace {

using namespace std::chrono_literals;
using platform::testing::TestApp;
using platform::testing::TestWindow;

// Table rows print as their name.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as the
// case types. The constraint limits it to types with a `name` that converts to a string.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A window on this page cannot take a path, so the path goes to the slot instead.
constexpr const char* kGatePage = "quorvel://localhost/index.html";
constexpr const char* kEnginePage = "http://127.0.0.1:41234/drawing";

struct SuffixCase {
    const char* name;
    std::string path;
    bool job_file;
};

class JobFileSuffix : public ::testing::TestWithParam<SuffixCase> {};

// The suffix is compared after the whole path is lower-cased, so capitals make no difference, but
// any byte after the extension does.
TEST_P(JobFileSuffix, IsTestedOnTheFullyLowerCasedPath) {
    EXPECT_EQ(is_job_file_path(GetParam().path), GetParam().job_file) << GetParam().path;
}

// Lower-casing can change the length of the text, so an offset measured in the original path would
// miss the extension after growing letters. Bytes that are not UTF-8 do no harm before the
// extension but break the match inside it. The full stop belongs to the suffix, so "/a/brevitrace"
// is no job file while ".brevitrace" alone is one.
INSTANTIATE_TEST_SUITE_P(Cases, JobFileSuffix,
                         ::testing::Values(SuffixCase{"Plain", "/home/ana/Bracket.brevitrace", true},
                                           SuffixCase{"Capitals", "/home/ana/Bracket.BREVITRACE", true},
                                           SuffixCase{"MixedCase", "/home/ana/Bracket.BreViTrAce", true},
                                           SuffixCase{"Relative", "jobs/Bracket.brevitrace", true},
                                           SuffixCase{"ExtensionAlone", ".brevitrace", true},
                                           SuffixCase{"ExtensionAloneInCapitals", ".BREVITRACE", true},
                                           SuffixCase{"JobFileExtensionLast", "/a/b.step.brevitrace", true},
                                           SuffixCase{"FurtherExtension", "/a/b.brevitrace.bak", false},
                                           SuffixCase{"TrailingSlash", "/a/b.brevitrace/", false},
                                           SuffixCase{"TrailingBlank", "/a/b.brevitrace ", false},
                                           SuffixCase{"NoFullStop", "/a/brevitrace", false},
                                           SuffixCase{"Empty", "", false},
                                           SuffixCase{"QuotesBackslashesLineBreaks", "/a/\"q\"\\b\nc.brevitrace", true},
                                           // Lower-casing İ gives two code points; what follows still matches.
                                           SuffixCase{"DottedCapitalIBefore", "/a/\xC4\xB0stanbul.BREVITRACE", true},
                                           // ... but İ in the extension becomes i and a combining dot, not i.
                                           SuffixCase{"DottedCapitalIInside", "/a/b.BREV\xC4\xB0TRACE", false},
                                           // Ⱥ and Ⱦ grow from two bytes to three when lower-cased.
                                           SuffixCase{"GrowingLettersBefore", "/a/\xC8\xBA\xC8\xBE.BREVITRACE", true},
                                           // Greek capital beta lower-cases to beta, not to b.
                                           SuffixCase{"LookAlikeLetter", "/a/b.\xCE\x92REVITRACE", false},
                                           SuffixCase{"NonUtf8Before", "/a/\xFF\xFE.brevitrace", true},
                                           SuffixCase{"NonUtf8Inside", "/a/b.brevitrac\xC3", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty `path` means that the address names no local file.
struct AddressCase {
    const char* name;
    std::string address;
    std::optional<std::string> path;
};

class AddressToPath : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressToPath, NamesTheLocalFileOrNothing) {
    EXPECT_EQ(path_of_address(GetParam().address), GetParam().path) << GetParam().address;
}

// A host must be absent or "localhost" in any case; other hosts give nothing, even 127.0.0.1.
// Escapes are decoded once: "100%25%zz" becomes "100%%zz", because %25 is a percent sign and %zz
// is no valid escape and stays. Decoded bytes that are not UTF-8 turn into replacement characters,
// one each for %FF and %C3. Dot segments are resolved, so "/tmp/./x/../a.brevitrace" is
// "/tmp/a.brevitrace". The scheme itself is not restricted to file, as the "job:/tmp" row shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressToPath,
    ::testing::Values(
        AddressCase{"FileAddress", "file:///Users/a/Job.brevitrace", "/Users/a/Job.brevitrace"},
        AddressCase{"PercentEncodedBlank", "file:///Users/a/My%20Job.brevitrace", "/Users/a/My Job.brevitrace"},
        AddressCase{"Localhost", "file://localhost/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"LocalhostInCapitals", "file://LOCALHOST/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"SingleSlash", "file:/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"OtherHost", "file://elsewhere/tmp/a.brevitrace", std::nullopt},
        AddressCase{"IpAddressHost", "file://127.0.0.1/tmp/a.brevitrace", std::nullopt},
        AddressCase{"OtherSchemeWithoutHost", "job:/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"NotHierarchical", "mailto:x", std::nullopt},
        AddressCase{"OpaquePath", "job:a.brevitrace", std::nullopt},
        AddressCase{"NoScheme", "/tmp/a.brevitrace", std::nullopt}, AddressCase{"Empty", "", std::nullopt},
        AddressCase{"HostWithoutPath", "file://localhost", std::nullopt},
        AddressCase{"QueryAndFragmentLeftOut", "file:///tmp/a.brevitrace?x=1#top", "/tmp/a.brevitrace"},
        AddressCase{"EscapedSlashInASegment", "file:///tmp/a%2Fb.brevitrace", "/tmp/a/b.brevitrace"},
        AddressCase{"EscapedUtf8", "file:///tmp/%C3%A9t%C3%A9.brevitrace", "/tmp/\xC3\xA9t\xC3\xA9.brevitrace"},
        AddressCase{"EscapesThatAreNotUtf8", "file:///tmp/%FF%C3.brevitrace",
                    "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.brevitrace"},
        AddressCase{"BrokenEscapeKept", "file:///tmp/100%25%zz.brevitrace", "/tmp/100%%zz.brevitrace"},
        AddressCase{"DotSegments", "file:///tmp/./x/../a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"BackslashSeparates", "file:///tmp\\a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"Root", "file:///", "/"}, AddressCase{"DriveLetter", "file:///C:", "/C:/"},
        AddressCase{"DriveLetterWithBar", "file:///tmp/C|", "/tmp/C|/"}),
    [](const auto& info) { return std::string(info.param.name); });

// The open requests on the test platform: which window's page gets a job
// file, and what waits in the slot.
class OpenRequests : public ::testing::Test {
protected:
    // The slot and the second-launch handler must be set before the settings are moved into the
    // app. No window is added, so a test starts in the state where paths have to wait.
    OpenRequests() {
        platform::AppSettings settings;
        settings.state->manage(pending);
        settings.second_instance = start_second_instance;
        app = std::make_unique<TestApp>(platform::Context{}, std::move(settings));
    }

    // On the main thread, where its callers run it.
    void open(std::string path) {
        // `call` returns after the handler has run, so the slot can be read right away; scripts
        // still need the settling done in `scripts`. The assertion fails if the main loop could
        // not run the handler.
        ASSERT_TRUE(app->main_thread().call([&] { handle_open_path(*app, std::move(path)); }));
    }

    // Runs the launch handler as a task on the runtime and waits for its end. The wait has a
    // limit, so a hand-over that hangs fails the test instead of blocking it, and `get` rethrows
    // an exception from the task.
    void second_launch(std::vector<std::string> args) {
        auto done = asio::co_spawn(app->runtime().executor(), on_second_instance(*app, std::move(args), "/home/ana"),
                                   asio::use_future);
        ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
        done.get();
    }

    std::vector<std::string> scripts(const std::shared_ptr<TestWindow>& window) {
        app->settle();  // scripts are posted, not awaited
        return window->record().scripts;
    }

    // Builds the expected script with hook_call itself, so these tests settle which window gets
    // which path, not how hook_call quotes it.
    static std::string open_path_call(const std::string& path) { return hook_call("openPath", path); }

    // Shared with the app's managed state, so a test can empty the slot that the handlers fill.
    std::shared_ptr<PendingOpen> pending = std::make_shared<PendingOpen>();
    std::unique_ptr<TestApp> app;
};

// The text file is ignored and does not push out the waiting job file. The slot holds a single
// path, so Second replaces first, and taking it leaves the slot empty.
TEST_F(OpenRequests, WithoutAWindowAJobFileWaitsAndANewerOneReplacesIt) {
    open("/jobs/first.brevitrace");
    open("/jobs/notes.txt");
    open("/jobs/Second.BREVITRACE");
    EXPECT_EQ(pending->take(), "/jobs/Second.BREVITRACE");
    EXPECT_EQ(pending->take(), std::nullopt);
}

// One row sets what main and job-1 show and which of them has the focus, and names the window that
// should receive the path.
struct TargetCase {
    const char* name;
    const char* main_page;
    const char* job_page;
    std::optional<std::string> focused;
    std::optional<std::string> receiver;  // nothing: the path waits in the slot
};

class OpenRequestTarget : public OpenRequests, public ::testing::WithParamInterface<TargetCase> {};

// The target window (the focused one, else "main") takes the path when it
// shows an engine page and is brought forward; otherwise the path waits,
// whatever the other windows show.
TEST_P(OpenRequestTarget, ItsPageGetsThePathOrThePathWaits) {
    const TargetCase& c = GetParam();
    // Both windows exist in every row, so a path sent to the wrong one would be seen.
    const std::map<std::string, std::shared_ptr<TestWindow>> windows = {
        {"main", app->add_window("main", c.main_page)}, {"job-1", app->add_window("job-1", c.job_page)}};
    app->set_focused(c.focused);
    // Quotes, a backslash, blanks and a line break have to survive the way into the script or the
    // slot. The capital in the extension must not stop the path from counting as a job file.
    const std::string path = "jobs/My \"Job\" \\ \n.Brevitrace";
    open(path);

    for (const auto& [label, window] : windows) {
        // An empty receiver equals no label, so in that case both windows must stay without
        // scripts and without focus calls.
        const bool receives = c.receiver == label;
        EXPECT_EQ(scripts(window),
                  receives ? std::vector<std::string>{open_path_call(path)} : std::vector<std::string>{})
            << label;
        EXPECT_EQ(window->record().focus_calls, receives ? 1 : 0) << label;
    }
    // The path must be in exactly one place: a page that received it leaves the slot empty, and
    // otherwise the slot holds it unchanged.
    EXPECT_EQ(pending->take(), c.receiver ? std::nullopt : std::optional<std::string>(path));
}

// The second and fourth rows matter most: job-1 shows an engine page, yet it must not get the
// path, because it is not the target.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenRequestTarget,
    ::testing::Values(TargetCase{"FocusedEnginePage", kGatePage, kEnginePage, "job-1", "job-1"},
                      TargetCase{"FocusedGatePageBesideAnEnginePage", kGatePage, kEnginePage, "main", std::nullopt},
                      TargetCase{"NothingFocusedMainOnAnEnginePage", kEnginePage, kEnginePage, std::nullopt, "main"},
                      TargetCase{"NothingFocusedMainOnTheGatePage", kGatePage, kEnginePage, std::nullopt,
                                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The first argument ends in the job file extension on purpose. It must be skipped for its
// position, as its name alone would let it through. Of the remaining three, notes.txt is dropped,
// which leaves two scripts.
TEST_F(OpenRequests, ALaterLaunchRaisesMainThenHandsOnItsArgumentsInOrder) {
    auto main = app->add_window("main", kEnginePage);
    // The program path is not a request; a relative path goes on unchanged,
    // not resolved against the launch's working folder.
    second_launch({"/opt/brevitrace/a.brevitrace", "jobs/one.brevitrace", "notes.txt", "/jobs/two.BREVITRACE"});

    EXPECT_EQ(scripts(main), (std::vector<std::string>{open_path_call("jobs/one.brevitrace"),
                                                       open_path_call("/jobs/two.BREVITRACE")}));
    EXPECT_EQ(main->record().unminimize_calls, 1);
    EXPECT_EQ(main->record().focus_calls, 3);  // once for the launch, once for each job file
}

// The single argument is the program path, so there is nothing to hand on and the only focus call
// comes from raising main.
TEST_F(OpenRequests, ALaterLaunchWithoutArgumentsOnlyRaisesMain) {
    auto main = app->add_window("main", kGatePage);
    second_launch({"quorvel-desktop"});
    EXPECT_EQ(main->record().unminimize_calls, 1);
    EXPECT_EQ(main->record().focus_calls, 1);
    EXPECT_TRUE(scripts(main).empty());
    EXPECT_EQ(pending->take(), std::nullopt);
}

// With no main window there is nothing to raise, but the handler must still go on to the
// arguments, and the path waits in the slot.
TEST_F(OpenRequests, ALaterLaunchWithoutAMainWindowStillHandsOnItsArguments) {
    second_launch({"quorvel-desktop", "/jobs/a.brevitrace"});
    EXPECT_EQ(pending->take(), "/jobs/a.brevitrace");
}

// Enters through the component instead of calling the handler, which shows that the function set
// in the settings is really started.
TEST_F(OpenRequests, TheSingleInstanceComponentStartsTheHandOverOnTheRuntime) {
    auto main = app->add_window("main", kGatePage);
    ASSERT_TRUE(app->inject_second_launch({"quorvel-desktop", "/jobs/a.brevitrace"}, "/"));
    // The hand-over runs after the component's call has returned.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::optional<std::string> taken;
    // Taking empties the slot, so the path is kept in `taken` and not asked for a second time.
    // After 10 s the loop gives up and the comparison below fails on the empty value.
    while (!(taken = pending->take()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(taken, "/jobs/a.brevitrace");
    // Main is raised before the arguments are handed on, so the call is already counted once the
    // path has arrived. The gate page takes no path and so adds no second focus call.
    EXPECT_EQ(main->record().focus_calls, 1);
}

// The address with another host and the mailto address name no local file. They are left out
// without stopping the rest of the list, so the fourth entry still arrives after the first.
TEST_F(OpenRequests, FilesOpenedByTheSystemArriveAsPathsInListOrder) {
    auto main = app->add_window("main", kEnginePage);
    platform::RunEvent event =
        platform::OpenedUrls{{"file:///jobs/My%20Job.brevitrace", "file://elsewhere/x.brevitrace", "mailto:x",
                              "file://localhost/jobs/b.brevitrace"}};
    ASSERT_TRUE(app->main_thread().call([&] { on_run_event(*app, event); }));
    EXPECT_EQ(scripts(main), (std::vector<std::string>{open_path_call("/jobs/My Job.brevitrace"),
                                                       open_path_call("/jobs/b.brevitrace")}));
}

}  // namespace
}  // namespace quorvel::menu

// The built-in command areas, called by the gate page in the main window
// through the real access table, on the test platform.

#include "platform/builtin/builtin_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "config/build_context.hpp"
#include "platform/builtin/path_text.hpp"
#include "platform/testing/test_app.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::TestApp;
using testing::TestReply;

// The access table grants the built-in commands to the window main while it speaks as this page,
// so the fixture's calls carry this address.
constexpr const char* kGatePage = "quorvel://localhost/index.html";

// Expected replies, compared as a whole with what call() returns. On failure the value is the
// error text as a json string, so a changed wording fails the test too.
TestReply ok(json value) { return TestReply{true, std::move(value)}; }
TestReply failure(const std::string& text) { return TestReply{false, json(text)}; }

// Holds an app with two windows: main, which sends the calls, and job-1, which tests reach by
// naming it in the label argument. Both windows begin with default facts, so a test sets what it
// wants to read back.
class BuiltinCommandsTest : public ::testing::Test {
protected:
    BuiltinCommandsTest() {
        Context context;
        context.config.display_name = "Brevitrace";
        context.config.version = "0.3.0";
        context.config.identifier = "app.quorvel.desktop";
        context.package.version = SemVer{0, 3, 0, "", ""};
        context.access = config::command_access();
        AppSettings settings;
        // Built-in commands never reach the program's handler.
        settings.commands = [this](App&, PageCall call) -> std::optional<PageCall> {
            ++program_calls;
            return call;
        };
        app = std::make_unique<TestApp>(std::move(context), std::move(settings));
        main = app->add_window("main", kGatePage);
        job = app->add_window("job-1", "http://127.0.0.1:5173/");
    }

    // Sends a command as the gate page in main and waits for the reply. The wait is bounded: a
    // command that does not reply reads as the failure "no answer" after 10 seconds, a text that
    // NoGrantedCommandIsWithoutABody looks for.
    TestReply call(const std::string& command, json args = json::object()) {
        auto reply = app->inject_call("main", kGatePage, command, std::move(args));
        if (reply.wait_for(10s) != std::future_status::ready) return failure("no answer");
        return reply.get();
    }

    // Declared before app and so destroyed after it: the handler held by app writes here through
    // the captured this.
    int program_calls = 0;
    std::unique_ptr<TestApp> app;
    std::shared_ptr<testing::TestWindow> main;
    std::shared_ptr<testing::TestWindow> job;
};

TEST_F(BuiltinCommandsTest, TheTitleQueryAnswersTheWindowsTitle) {
    // Window operations belong on the main thread. call() wraps the lambda's result, so value() is
    // needed to judge set_title's own answer and not just that the lambda ran.
    ASSERT_TRUE(app->main_thread().call([&] { return main->set_title("Access probe"); }).value());
    EXPECT_EQ(call("window:title"), ok("Access probe"));
    ASSERT_TRUE(app->main_thread().call([&] { return job->set_title("Job 1"); }).value());
    // Without a label the calling window is meant; with one, the window of that name. A label no
    // window has is an error and does not fall back to the caller.
    EXPECT_EQ(call("window:title", {{"label", "job-1"}}), ok("Job 1"));
    EXPECT_EQ(call("window:title", {{"label", "job-9"}}), failure("no window has the label `job-9`"));
    // A label of the wrong type is refused with the reason, not treated as if it had been left
    // out.
    EXPECT_EQ(call("window:title", {{"label", 3}}),
              failure("invalid args `label` for command `window:title`: type must be string, but is number"));
    EXPECT_EQ(program_calls, 0);
}

TEST_F(BuiltinCommandsTest, WindowQueriesReadTheWindowsFacts) {
    WindowFacts facts;
    facts.scale_factor = 2;
    // The position and the two sizes differ from each other, so an answer built from the wrong
    // field cannot match.
    facts.inner_position = {10, 20};
    facts.outer_size = {1300, 900};
    facts.webview_size = {1280, 820};
    facts.fullscreen = true;
    facts.resizable = false;
    facts.theme = Theme::Dark;
    Monitor left;
    left.name = "left";
    left.size = {1600, 1000};
    Monitor right_monitor;
    // The screen starts at x 1600, the width of left, and is 800 by 600: it covers x from 1600 up
    // to 2400 and y from 0 up to 600.
    right_monitor.position = {1600, 0};
    right_monitor.size = {800, 600};
    right_monitor.scale_factor = 2;
    facts.monitors = {left, right_monitor};
    // An index into monitors, counted from 0, so this is the second screen.
    facts.current_monitor = 1;
    facts.cursor_position = PhysicalPosition{5, 6};
    main->set_facts(facts);
    app->set_focused("main");

    EXPECT_EQ(call("window:scale_factor"), ok(2.0));
    // The json library reads a braced list of pairs that each start with a string as an object,
    // here one with the keys x and y.
    EXPECT_EQ(call("window:inner_position"), ok({{"x", 10}, {"y", 20}}));
    EXPECT_EQ(call("window:outer_size"), ok({{"width", 1300}, {"height", 900}}));
    EXPECT_EQ(call("webview:size"), ok({{"width", 1280}, {"height", 820}}));
    EXPECT_EQ(call("window:is_fullscreen"), ok(true));
    EXPECT_EQ(call("window:is_resizable"), ok(false));
    EXPECT_EQ(call("window:is_focused"), ok(true));
    EXPECT_EQ(call("window:is_focused", {{"label", "job-1"}}), ok(false));
    EXPECT_EQ(call("window:theme"), ok("dark"));
    // No theme was set for job-1; an unset theme is answered with null, not with an error or a
    // guess.
    EXPECT_EQ(call("window:theme", {{"label", "job-1"}}), ok(nullptr));
    EXPECT_EQ(call("window:cursor_position"), ok({{"x", 5}, {"y", 6}}));
    // The screen was given no name, which must come out as null and not as an empty string. Its
    // work area was not set either and stays at zeros instead of taking on the screen's size.
    const json right = {{"name", nullptr},
                        {"position", {{"x", 1600}, {"y", 0}}},
                        {"size", {{"width", 800}, {"height", 600}}},
                        {"work_area", {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 0}, {"height", 0}}}}},
                        {"scale_factor", 2.0}};
    EXPECT_EQ(call("window:current_monitor"), ok(right));
    // None of the facts names a primary screen, and that is a successful answer of null.
    EXPECT_EQ(call("window:primary_monitor"), ok(nullptr));
    EXPECT_EQ(call("window:available_monitors").value.size(), 2u);
    // The far edge is exclusive: y 599.5 is still on a screen that runs from 0 up to 600, while y
    // 600 is off it. A point on no screen gives null.
    EXPECT_EQ(call("window:monitor_from_point", {{"x", 1700}, {"y", 599.5}}), ok(right));
    EXPECT_EQ(call("window:monitor_from_point", {{"x", 1700}, {"y", 600}}), ok(nullptr));
    EXPECT_EQ(call("window:monitor_from_point", {{"x", 1}}),
              failure("invalid args `y` for command `window:monitor_from_point`: missing required key y"));
    // Unlike a missing screen, a missing pointer position is a failure. job-1 has none because
    // facts were set on main alone.
    EXPECT_EQ(call("window:cursor_position", {{"label", "job-1"}}),
              failure("the pointer is on no screen of this display"));
    EXPECT_EQ(call("window:activity_name"), failure("windows on this desktop have no activity name"));
    EXPECT_EQ(call("window:scene_identifier"), failure("windows on this desktop have no scene"));
}

TEST_F(BuiltinCommandsTest, TheMaximizeToggleActsOnTheWindow) {
    EXPECT_EQ(call("window:is_maximized"), ok(false));
    // The toggle itself answers null, so its effect has to be read back, here by a query and for
    // job-1 from the window's facts.
    EXPECT_EQ(call("window:internal_toggle_maximize"), ok(nullptr));
    EXPECT_EQ(call("window:is_maximized"), ok(true));
    EXPECT_EQ(call("window:internal_toggle_maximize", {{"label", "job-1"}}), ok(nullptr));
    EXPECT_TRUE(app->main_thread().call([&] { return job->facts()->maximized; }).value());
}

TEST_F(BuiltinCommandsTest, ListsTheWindowsAndTheirWebViews) {
    // Ordered by label and not by creation: main was added first.
    EXPECT_EQ(call("window:list"), ok({"job-1", "main"}));
    EXPECT_EQ(call("webview:list"),
              ok(json::array({{{"label", "job-1"}, {"window", "job-1"}}, {{"label", "main"}, {"window", "main"}}})));
}

TEST_F(BuiltinCommandsTest, TheApplicationSaysWhoItIs) {
    EXPECT_EQ(call("app:name"), ok("Brevitrace"));
    EXPECT_EQ(call("app:version"), ok("0.3.0"));
    EXPECT_EQ(call("app:identifier"), ok("app.quorvel.desktop"));
    EXPECT_EQ(call("app:shell_version"), ok("0.3.0"));
    EXPECT_EQ(call("app:bundle_kind"), ok(nullptr));
    EXPECT_EQ(call("app:supports_multiple_windows"), ok(true));
}

TEST_F(BuiltinCommandsTest, AreasThisShellDoesNotOfferSayWhy) {
    // These commands are granted by the table, or the reply would be the refusal "not allowed by
    // ACL". The call gets as far as the built-in layer, which gives the reason.
    EXPECT_EQ(call("image:new"),
              failure("image:new is not offered by this shell: it makes no image objects for pages"));
    EXPECT_EQ(call("menu:popup"),
              failure("menu:popup is not offered by this shell: it builds no native menus from pages"));
    EXPECT_EQ(call("tray:set_title"), failure("tray:set_title is not offered by this shell: it has no tray icons"));
    EXPECT_EQ(call("webview:internal_toggle_devtools"),
              failure("webview:internal_toggle_devtools is not offered by this shell: its web views have no "
                      "developer tools"));
    // This command is offered, but no resource is held. A well-formed id is therefore looked up
    // and not found, while a negative one is refused as an argument before that.
    EXPECT_EQ(call("resources:close", {{"rid", 7}}), failure("no resource is held under the id 7"));
    EXPECT_EQ(call("resources:close", {{"rid", -1}}),
              failure("invalid args `rid` for command `resources:close`: expected a whole number of zero or more"));
}

// Every command that the table grants has an answer of its own.
TEST_F(BuiltinCommandsTest, NoGrantedCommandIsWithoutABody) {
    int builtin = 0;
    // Walks the table itself, so a newly granted built-in command is tried without being listed
    // here.
    for (const auto& [name, rules] : app->context().access.allowed) {
        if (!builtin::is_builtin_command(name)) continue;
        ++builtin;
        // Sent without arguments, so a failure over a missing key is fine here. Just the two texts
        // below count as having no body.
        const TestReply reply = call(name);
        EXPECT_NE(reply, failure("Command " + name + " not found")) << name;
        EXPECT_NE(reply, failure("no answer")) << name;
    }
    // The table holds 106 commands, 9 of them the program's own, which leaves 97. Granting or
    // withdrawing a built-in command changes this number.
    EXPECT_EQ(builtin, 97);
    EXPECT_EQ(program_calls, 0);
}

TEST_F(BuiltinCommandsTest, EventsReachTheListenersOfPagesStillShown) {
    const TestReply first = call("event:listen", {{"event", "job/opened"}});
    ASSERT_TRUE(first.ok) << first.value;
    // The second way to register. Both listeners belong to main and to the same event, so their
    // ids must differ for one to be removed without the other.
    const TestReply second = call("app:add_listener", {{"event", "job/opened"}});
    ASSERT_TRUE(second.ok) << second.value;
    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(call("event:listen", {{"event", "bad name"}}),
              failure("invalid args `event` for command `event:listen`: event names hold only letters, digits, `-`, "
                      "`/`, `:` and `_`"));

    // The quotes in the payload show whether the text is escaped correctly on its way into a
    // script.
    EXPECT_EQ(call("event:emit", {{"event", "job/opened"}, {"payload", {{"path", "/a \"b\""}}}}), ok(nullptr));
    app->settle();
    std::vector<std::string> scripts = main->record().scripts;
    // One script for each listener, not for each window: both listeners are in main.
    ASSERT_EQ(scripts.size(), 2u);
    // The detail is encoded twice. The inner dump() turns it into JSON text, and the outer one
    // turns that text into a quoted literal with its own quotes escaped, so the page receives a
    // string that it has to parse.
    const json detail = {{"event", "job/opened"}, {"id", first.value}, {"payload", {{"path", "/a \"b\""}}}};
    EXPECT_EQ(scripts[0], "document.dispatchEvent(new CustomEvent(\"quorvel:event\", { detail: " +
                              json(detail.dump()).dump() + " }));");

    // To another window only; then gone once removed.
    EXPECT_EQ(call("event:emit_to", {{"target", "job-1"}, {"event", "job/opened"}}), ok(nullptr));
    // Each id is removed through the command that matches its registration. The next emit adds no
    // script, so the count stays at two.
    EXPECT_EQ(call("event:unlisten", {{"event", "job/opened"}, {"id", first.value}}), ok(nullptr));
    EXPECT_EQ(call("app:remove_listener", {{"event", "job/opened"}, {"id", second.value}}), ok(nullptr));
    EXPECT_EQ(call("event:emit", {{"event", "job/opened"}}), ok(nullptr));
    app->settle();
    EXPECT_EQ(main->record().scripts.size(), 2u);

    // A listener whose window has gone on to a page of another origin is dropped.
    ASSERT_TRUE(call("event:listen", {{"event", "x"}}).ok);
    main->set_url("http://127.0.0.1:5173/__quorvel/session");
    // call() passes the gate page's address itself, so the emit is still granted while main shows
    // another page.
    EXPECT_EQ(call("event:emit", {{"event", "x"}}), ok(nullptr));
    main->set_url(kGatePage);
    // Being back on the gate page does not revive the listener: the scripts stay at the two from
    // the first emit.
    EXPECT_EQ(call("event:emit", {{"event", "x"}}), ok(nullptr));
    app->settle();
    EXPECT_EQ(main->record().scripts.size(), 2u);
    EXPECT_TRUE(job->record().scripts.empty());
}

TEST_F(BuiltinCommandsTest, KnownFoldersAndSideExecutables) {
    // The test platform knows the folders it is given here; music is not among them, which the
    // failure below relies on.
    app->set_known_folder(KnownFolder::Documents, "/home/u/Documents");
    app->set_known_folder(KnownFolder::Executable, "/opt/b/bin");
    EXPECT_EQ(call("path:resolve_known_folder", {{"folder", "documents"}}), ok("/home/u/Documents"));
    // The dot falls away and b is cancelled by the step up after it, which leaves a/c.step below
    // the folder.
    EXPECT_EQ(call("path:resolve_known_folder", {{"folder", "documents"}, {"path", "a/./b/../c.step"}}),
              ok("/home/u/Documents/a/c.step"));
    // The third path enters a, steps back out and then once more, so it ends above the folder
    // although it begins inside. The last is absolute and does not start from the folder at all.
    for (const char* outside : {"..", "../x", "a/../../x", "/etc/passwd"}) {
        EXPECT_EQ(call("path:resolve_known_folder", {{"folder", "documents"}, {"path", outside}}),
                  failure("invalid args `path` for command `path:resolve_known_folder`: the path must stay inside "
                          "the folder"))
            << outside;
    }
    // Folder names are matched with case. An unknown name is an argument error, while a known name
    // without a folder, as below, is the platform's failure.
    EXPECT_EQ(call("path:resolve_known_folder", {{"folder", "Documents"}}),
              failure("invalid args `folder` for command `path:resolve_known_folder`: unknown folder `Documents`"));
    EXPECT_EQ(call("path:resolve_known_folder", {{"folder", "music"}}),
              failure("no such known folder on the test platform"));
    // The name is looked up in the folder set as Executable above. It must be one plain file name,
    // so that a page cannot name a program elsewhere.
    EXPECT_EQ(call("path:resolve_side_executable", {{"name", "quorvel"}}), ok("/opt/b/bin/quorvel"));
    for (const char* name : {"", ".", "..", "../quorvel", "a/b"}) {
        EXPECT_EQ(call("path:resolve_side_executable", {{"name", name}}),
                  failure("invalid args `name` for command `path:resolve_side_executable`: expected a file name"))
            << name;
    }
}

TEST_F(BuiltinCommandsTest, PathTextCommands) {
    // The empty part is skipped, and b is cancelled by the step up in the last part.
    EXPECT_EQ(call("path:join", {{"paths", {"a", "", "b/", "../c"}}}), ok("a/c"));
    // An absolute part starts the path anew, so x is dropped.
    EXPECT_EQ(call("path:resolve", {{"paths", {"x", "/r", "s"}}}), ok("/r/s"));
    EXPECT_EQ(call("path:normalize", {{"path", "/a//b/./"}}), ok("/a/b/"));
    EXPECT_EQ(call("path:dirname", {{"path", "/a/b.step"}}), ok("/a"));
    EXPECT_EQ(call("path:extname", {{"path", "/a/b.step"}}), ok(".step"));
    EXPECT_EQ(call("path:basename", {{"path", "/a/b.step"}, {"suffix", ".step"}}), ok("b"));
    EXPECT_EQ(call("path:is_absolute", {{"path", "a"}}), ok(false));
    EXPECT_EQ(call("path:join", {{"paths", "a"}}),
              failure("invalid args `paths` for command `path:join`: type must be array, but is string"));
    EXPECT_EQ(call("path:dirname"),
              failure("invalid args `path` for command `path:dirname`: missing required key path"));
}

TEST(PathText, ReadsPathsAsPosixDoes) {
    // The columns after path are the expected results of the four functions called in the loop, in
    // that order; the structured binding there depends on the order of the fields.
    struct Case {
        const char* path;
        const char* normal;
        const char* dirname;
        const char* basename;
        const char* extname;
    };
    // Normalising drops doubled slashes and dots, keeps a trailing slash and gives "." when
    // nothing is left. The directory and base name are cut from the text as written: ./a/../..
    // normalises to .., yet its directory is ./a/.. with the steps still in it.
    const Case cases[] = {
        {"", ".", ".", "", ""},
        {"/", "/", "/", "", ""},
        {"a", "a", ".", "a", ""},
        {"/a", "/a", "/", "a", ""},
        {"a/b/", "a/b/", "a", "b", ""},
        {"a//b", "a/b", "a", "b", ""},
        {"//a", "/a", "/", "a", ""},
        {"./a/../..", "..", "./a/..", "..", ""},
        {"/../a", "/a", "/..", "a", ""},
        {"a/..", ".", "a", "..", ""},
        {"a/../", "./", "a", "..", ""},
        {"x/.bashrc", "x/.bashrc", "x", ".bashrc", ""},
        {"x/b.tar.gz", "x/b.tar.gz", "x", "b.tar.gz", ".gz"},
        {"x/b.", "x/b.", "x", "b.", "."},
    };
    for (const auto& [path, normal, dirname, basename, extname] : cases) {
        EXPECT_EQ(builtin::normalize_path(path), normal) << '"' << path << '"';
        EXPECT_EQ(builtin::path_dirname(path), dirname) << '"' << path << '"';
        EXPECT_EQ(builtin::path_basename(path), basename) << '"' << path << '"';
        // The extension starts at the last dot, so b.tar.gz gives .gz and b. gives a lone dot. A
        // dot that begins the name starts no extension, as in .bashrc.
        EXPECT_EQ(builtin::path_extname(path), extname) << '"' << path << '"';
    }
    EXPECT_EQ(builtin::path_basename("a.step", ".step"), "a");
    // A suffix equal to the whole name is not cut off, since nothing would be left.
    EXPECT_EQ(builtin::path_basename(".step", ".step"), ".step");
    EXPECT_EQ(builtin::join_paths({}), ".");
    EXPECT_EQ(builtin::join_paths({"", ""}), ".");
    // Steps up past the root stay at the root: a and b use up two, the third has no effect.
    EXPECT_EQ(builtin::join_paths({"/a", "b", "../../.."}), "/");
    EXPECT_EQ(builtin::resolve_paths({}, "/w"), "/w");
    // The second argument is the folder that relative parts start from. Resolving drops the
    // trailing slash, which normalising keeps.
    EXPECT_EQ(builtin::resolve_paths({"a/", "b/"}, "/w"), "/w/a/b");
    // The last absolute part, /b, wins, so /a and /w do not count, and the empty part adds
    // nothing.
    EXPECT_EQ(builtin::resolve_paths({"/a", "/b", "c", ""}, "/w"), "/b/c");
    EXPECT_EQ(builtin::resolve_paths({"../../.."}, "/w"), "/");
}

}  // namespace
}  // namespace quorvel::platform

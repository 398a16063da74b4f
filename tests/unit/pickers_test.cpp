// The picker commands as a page sees them, on the test platform's dialogs:
// what each dialog is shown with, and what the page receives.

#include "menu/pickers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/dispatch_command.hpp"
#include "platform/testing/test_app.hpp"
#include "support/granting_context.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::FileDialogKind;
using platform::FileDialogSpec;
using platform::testing::TestApp;
using platform::testing::TestReply;

// The access rules of this context grant local pages; which page calls does
// not matter to the commands.
constexpr const char* kPage = "quorvel://localhost/index.html";

// Each test gets a fresh application with one window, `main`, and a scratch folder holding one job
// file. Calls run through the real `dispatch_command`, while the dialogs are the test platform's:
// a test injects a call, waits for its dialog, answers it and then reads the reply.
class PickersTest : public ::testing::Test {
protected:
    PickersTest() {
        platform::AppSettings settings;
        settings.components.file_dialogs = true;
        settings.commands = dispatch_command;
        app = std::make_unique<TestApp>(testing::context_granting({"pick_folder", "pick_open_path", "pick_save_path"}),
                                        std::move(settings));
        window = app->add_window("main", kPage);
        fs::create_directories(scratch);
        // The temporary stream is closed at the end of this statement, so the file is on disk
        // before a test passes it as a starting place.
        std::ofstream(scratch / "Bracket.brevitrace") << "job";
    }
    ~PickersTest() override { fs::remove_all(scratch); }

    // The future is handed back unwaited, because a picker replies only after its dialog is
    // answered, and the test has to do that in between.
    std::future<TestReply> inject(const std::string& command, json args = json::object()) {
        return app->inject_call("main", kPage, command, std::move(args));
    }

    // The spec of the `count`th dialog shown.
    FileDialogSpec shown(std::size_t count) {
        // `count` is the running total for the application, not for one command, so callers that
        // show several dialogs keep a counter across them. If too few appear, the failure is
        // recorded and an empty spec returned, which avoids indexing past the end.
        const auto specs = app->test_dialogs().wait_for_shown(count);
        EXPECT_EQ(specs.size(), count) << "dialogs shown";
        return specs.size() >= count ? specs[count - 1] : FileDialogSpec{};
    }

    static TestReply answer_of(std::future<TestReply>& reply) {
        // The limit turns a command that never replies into a failed comparison instead of a
        // hanging test run. A future gives its value once, so each reply may be read here only
        // once.
        if (reply.wait_for(10s) != std::future_status::ready) return TestReply{false, "no answer"};
        return reply.get();
    }

    // The process id keeps test runs that go on side by side out of each other's folder. Tests
    // within one process reuse the same path, which is why the destructor clears it.
    fs::path scratch = fs::temp_directory_path() / ("quorvel-pickers-" + std::to_string(::getpid()));
    std::unique_ptr<TestApp> app;
    std::shared_ptr<platform::testing::TestWindow> window;
};

// Dialogs are handled strictly one at a time: each row is injected, inspected and cancelled before
// the next, so the newest spec belongs to the current row.
TEST_F(PickersTest, EachCommandShowsItsDialog) {
    const std::vector<platform::FileFilter> job_filter = {{.name = "Brevitrace job", .extensions = {"brevitrace"}}};
    struct Case {
        const char* command;
        json args;
        FileDialogKind kind;
        std::optional<std::string> title;
        std::vector<platform::FileFilter> filters;
        std::optional<fs::path> directory;
        std::optional<std::string> file_name;
    };
    // A `title` of null counts as absent and gives the default text, while an empty string is kept
    // as an empty title. In the same way an empty `name` reaches the save dialog as an empty file
    // name, not as none.
    const Case cases[] = {
        {"pick_folder", json::object(), FileDialogKind::PickFolder, "Choose a folder", {}, std::nullopt, std::nullopt},
        {"pick_folder", {{"title", nullptr}}, FileDialogKind::PickFolder, "Choose a folder", {}, {}, {}},
        {"pick_folder", {{"title", ""}}, FileDialogKind::PickFolder, "", {}, {}, {}},
        {"pick_folder",
         {{"title", "Export to"}, {"start", scratch.string()}},
         FileDialogKind::PickFolder,
         "Export to",
         {},
         scratch,
         {}},
        // Any existing entry is a starting place, a file too; nothing that
        // is missing is one.
        {"pick_folder",
         {{"start", (scratch / "Bracket.brevitrace").string()}},
         FileDialogKind::PickFolder,
         "Choose a folder",
         {},
         scratch / "Bracket.brevitrace",
         {}},
        {"pick_folder",
         {{"start", (scratch / "gone").string()}},
         FileDialogKind::PickFolder,
         "Choose a folder",
         {},
         {},
         {}},
        {"pick_open_path", json::object(), FileDialogKind::OpenFile, "Open job", job_filter, {}, {}},
        {"pick_save_path",
         {{"name", "Bracket.brevitrace"}},
         FileDialogKind::SaveFile,
         "Save job",
         job_filter,
         {},
         "Bracket.brevitrace"},
        {"pick_save_path", {{"name", ""}}, FileDialogKind::SaveFile, "Save job", job_filter, {}, ""},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        auto reply = inject(c.command, c.args);
        const FileDialogSpec spec = shown(++count);
        const std::string what = std::string(c.command) + " " + c.args.dump();
        EXPECT_EQ(spec.kind, c.kind) << what;
        EXPECT_EQ(spec.title, c.title) << what;
        // The loop below indexes both lists by the size of the first, so unequal sizes must end
        // the test here.
        ASSERT_EQ(spec.filters.size(), c.filters.size()) << what;
        for (std::size_t i = 0; i < spec.filters.size(); ++i) {
            EXPECT_EQ(spec.filters[i].name, c.filters[i].name) << what;
            EXPECT_EQ(spec.filters[i].extensions, c.filters[i].extensions) << what;
        }
        EXPECT_EQ(spec.directory, c.directory) << what;
        EXPECT_EQ(spec.file_name, c.file_name) << what;
        EXPECT_EQ(spec.parent, window) << what << ": parented to the calling window";
        // An empty answer stands for the user cancelling. The page must get a successful reply
        // holding null, so it can tell a cancel from an error.
        ASSERT_TRUE(app->test_dialogs().answer(std::nullopt));
        EXPECT_EQ(answer_of(reply), (TestReply{true, nullptr})) << what << ": a cancel answers null";
    }
}

TEST_F(PickersTest, ThePageReceivesTheChosenPathAsText) {
    const struct {
        fs::path chosen;
        std::string text;
    } cases[] = {
        {"/home/ana/jobs/Bracket.brevitrace", "/home/ana/jobs/Bracket.brevitrace"},
        {"/home/ana/Entwürfe", "/home/ana/Entwürfe"},
        // Bytes that are no UTF-8 arrive as U+FFFD, one per invalid sequence.
        {"/home/ana/caf\xe9/\xff\xfe.brevitrace", "/home/ana/caf\xef\xbf\xbd/\xef\xbf\xbd\xef\xbf\xbd.brevitrace"},
    };
    // The counter runs on through both loops and the save dialog after them, because the dialogs
    // already answered still count as shown.
    std::size_t count = 0;
    for (const auto& c : cases) {
        for (const char* command : {"pick_folder", "pick_open_path"}) {
            auto reply = inject(command);
            // Only the wait matters here: the dialog must be up before it can be answered.
            shown(++count);
            ASSERT_TRUE(app->test_dialogs().answer(c.chosen));
            EXPECT_EQ(answer_of(reply), (TestReply{true, c.text})) << command << " " << c.chosen;
        }
    }
    // The save path comes back as the dialog gave it: no extension added.
    auto reply = inject("pick_save_path", {{"name", "Bracket.brevitrace"}});
    shown(++count);
    ASSERT_TRUE(app->test_dialogs().answer(fs::path("/home/ana/Bracket")));
    EXPECT_EQ(answer_of(reply), (TestReply{true, "/home/ana/Bracket"}));
}

TEST_F(PickersTest, OpenDialogsHoldNoRuntimeThread) {
    // More dialogs open at once than the runtime has workers (two), while a
    // further call is still answered.
    std::vector<std::future<TestReply>> replies;
    // If an open dialog kept its worker, two would fill the runtime and the third and fourth would
    // never be shown, so the wait for four below would come up short.
    for (int i = 0; i < 4; ++i) replies.push_back(inject("pick_open_path"));
    EXPECT_EQ(app->test_dialogs().wait_for_shown(4).size(), 4u);
    // Without a `name` this call is refused before any dialog opens, so its reply needs nothing
    // but a free worker. It thus shows that the runtime still serves calls.
    auto refused = inject("pick_save_path");
    EXPECT_EQ(answer_of(refused).ok, false) << "answered while four dialogs wait";
    // The tasks show their dialogs in whatever order they run.
    for (std::size_t i = 0; i < replies.size(); ++i) {
        // All four dialogs get the same path, so the check holds whichever reply belongs to which
        // dialog.
        ASSERT_TRUE(app->test_dialogs().answer(fs::path("/jobs/a.brevitrace")));
    }
    for (auto& reply : replies) EXPECT_EQ(answer_of(reply), (TestReply{true, "/jobs/a.brevitrace"}));
}

TEST_F(PickersTest, AMissingNameOpensNoDialog) {
    auto reply = inject("pick_save_path");
    EXPECT_EQ(answer_of(reply),
              (TestReply{false,
                         "invalid args `name` for command `pick_save_path`: command pick_save_path missing "
                         "required key name"}));
    // Showing that nothing opens means waiting out the whole limit, hence a short one. The reply
    // has already arrived by now.
    EXPECT_TRUE(app->test_dialogs().wait_for_shown(1, 200ms).empty());
}

}  // namespace
}  // namespace quorvel

#include "menu/quit_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/dispatch_command.hpp"
#include "lib/shell.hpp"
#include "menu/run_events.hpp"
#include "platform/testing/test_app.hpp"
#include "support/granting_context.hpp"

namespace quorvel::menu {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::testing::TestApp;
using platform::testing::TestWindow;

constexpr const char* kEnginePage = "http://127.0.0.1:4100/job";
constexpr const char* kGatePage = "quorvel://localhost/index.html";

// An application with the handshake wired as `run` wires it. Windows whose
// label starts with "gate:" show the gate page, the others an engine page.
class Shop {
public:
    Shop(const std::vector<std::string>& windows, std::chrono::steady_clock::duration ack_limit) {
        gate = std::make_shared<QuitGate>(ack_limit);
        platform::AppSettings settings;
        settings.state->manage(gate);
        settings.state->manage(shell);
        settings.commands = dispatch_command;
        settings.window_events = on_close_requested;
        app = std::make_unique<TestApp>(quorvel::testing::context_granting({"quit_ack", "quit_answer"}),
                                        std::move(settings), on_run_event);
        for (std::string label : windows) {
            const bool on_gate = label.starts_with("gate:");
            if (on_gate) label = label.substr(5);
            open[label] = app->add_window(label, on_gate ? kGatePage : kEnginePage);
        }
    }

    // One step: "exit", "close L", "ack L", "yes L", "no L", "text L" (an
    // answer that is not a bool) or "wait" (longer than the ack limit).
    void run(const std::string& step) {
        std::istringstream words(step);
        std::string verb, label;
        words >> verb >> label;
        if (verb == "exit") {
            app->request_exit(0);
        } else if (verb == "close") {
            const auto window = open.at(label);
            (void)app->main_thread().call([&] { return window->close(); });
        } else if (verb == "ack") {
            answer(label, "quit_ack", json::object());
        } else if (verb == "yes" || verb == "no") {
            answer(label, "quit_answer", {{"quit", verb == "yes"}});
        } else if (verb == "text") {
            answer(label, "quit_answer", {{"quit", "yes"}});
        } else if (verb == "wait") {
            std::this_thread::sleep_for(gate->ack_limit() + 1s);
        } else {
            ADD_FAILURE() << "no such step: " << step;
        }
        // Each round runs what the one before posted: an exit request, its
        // handler, the script it hands a page.
        for (int round = 0; round < 3; ++round) app->settle();
    }

    void answer(const std::string& label, const std::string& command, json args) {
        // The open context grants local pages; which page calls is the access
        // check's business, not the handshake's.
        auto reply = app->inject_call(label, kGatePage, command, std::move(args));
        ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
        reply.get();
    }

    // How often each page was sent "quit".
    std::map<std::string, int> sent() const {
        std::map<std::string, int> counts;
        for (const auto& [label, window] : open) {
            for (const std::string& script : window->record().scripts) {
                if (script == "window.__btMenu && window.__btMenu(\"quit\", undefined)") ++counts[label];
            }
        }
        return counts;
    }

    std::set<std::string> still_open() const {
        std::set<std::string> labels;
        for (const auto& window : app->windows()) labels.insert(window->label());
        return labels;
    }

    // Waits for the final exit to end the application.
    std::optional<int> exit_code() const {
        for (auto waited = 0ms; waited < 10s && !app->exit_code(); waited += 10ms) std::this_thread::sleep_for(10ms);
        return app->exit_code();
    }

    std::shared_ptr<QuitGate> gate;
    std::shared_ptr<Shell> shell = std::make_shared<Shell>(std::make_shared<EngineStatusSender>(EngineStarting{}));
    std::unique_ptr<TestApp> app;
    std::map<std::string, std::shared_ptr<TestWindow>> open;
};

constexpr auto kNever = std::chrono::hours(1);
// Long enough that a page's acknowledgement, a step after it was asked, comes
// before it even on a loaded machine; the "wait" step outlasts it.
constexpr auto kShort = 400ms;

TEST(CompareLabels, SortsByteWiseWithTheShorterFirst) {
    std::vector<std::string> labels{"main", "job-2", "job-10", "job-1", "job-"};
    std::ranges::stable_sort(labels, compare_labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"job-", "job-1", "job-10", "job-2", "main"}));
    EXPECT_FALSE(compare_labels("main", "main"));
}

TEST(QuitGate, AQuitAsksEachPageInLabelOrderOnlyAfterThePreviousFinished) {
    Shop shop({"main", "job-1", "job-2", "job-10"}, kNever);
    shop.run("exit");
    using Sent = std::map<std::string, int>;
    EXPECT_EQ(shop.sent(), (Sent{{"job-1", 1}}));
    shop.run("yes job-1");
    EXPECT_EQ(shop.sent(), (Sent{{"job-1", 1}, {"job-10", 1}}));
    shop.run("exit");
    EXPECT_EQ(shop.sent(), (Sent{{"job-1", 1}, {"job-10", 1}})) << "a second exit request asks nobody again";
    shop.run("yes job-10");
    shop.run("yes job-2");
    EXPECT_EQ(shop.sent(), (Sent{{"job-1", 1}, {"job-10", 1}, {"job-2", 1}, {"main", 1}}));
    EXPECT_EQ(shop.app->exit_code(), std::nullopt);
    shop.run("yes main");
    EXPECT_EQ(shop.exit_code(), 0);
    EXPECT_TRUE(shop.shell->stopping.load());
    // Ours, the one of the last page's finish, and the final exit's: the final
    // exit ran once.
    EXPECT_EQ(shop.app->exit_requests(), (std::vector<int>{0, 0, 0, 0}));
}

// The rows of the page and application state tables that share one shape:
// steps, then which pages were sent "quit", which windows are open and
// whether the application ended.
struct Row {
    const char* name;
    std::vector<std::string> windows;
    std::vector<std::string> steps;
    std::map<std::string, int> sent;
    std::set<std::string> open;  // when the application runs on
    bool ends = false;
    bool short_limit = false;
};

class QuitGateTable : public ::testing::TestWithParam<Row> {};

TEST_P(QuitGateTable, EndsInTheExpectedState) {
    const Row& row = GetParam();
    Shop shop(row.windows, row.short_limit ? std::chrono::steady_clock::duration(kShort) : kNever);
    for (const std::string& step : row.steps) shop.run(step);
    EXPECT_EQ(shop.sent(), row.sent);
    if (row.ends) {
        EXPECT_EQ(shop.exit_code(), 0);
    } else {
        EXPECT_EQ(shop.app->exit_code(), std::nullopt);
        EXPECT_EQ(shop.still_open(), row.open);
    }
}

using Sent = std::map<std::string, int>;
using Open = std::set<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Rows, QuitGateTable,
    ::testing::Values(
        Row{"NoEnginePageStartsTheFinalExitAtOnce", {"gate:main"}, {"exit"}, {}, {}, true},
        Row{"AClosedEnginePageIsAskedAndItsWindowHeld",
            {"main", "job-1"},
            {"close job-1"},
            {{"job-1", 1}},
            {"main", "job-1"}},
        Row{"ClosingAWindowAsksOnlyItsPageAndItsYesClosesIt",
            {"main", "job-1", "job-2"},
            {"close job-2", "yes job-2"},
            {{"job-2", 1}},
            {"main", "job-1"}},
        Row{"ASecondCloseIsHeldAndSendsNothing",
            {"main", "job-1"},
            {"close job-1", "close job-1"},
            {{"job-1", 1}},
            {"main", "job-1"}},
        Row{"AWindowThatIsNoEnginePageClosesAtOnce", {"gate:main", "job-1"}, {"close main"}, {}, {"job-1"}},
        Row{"NoToACloseKeepsTheWindow",
            {"main", "job-1"},
            {"close job-1", "no job-1"},
            {{"job-1", 1}},
            {"main", "job-1"}},
        Row{"APageThatNeverAcknowledgesAgreesToItsClose",
            {"main", "job-1"},
            {"close job-1", "wait"},
            {{"job-1", 1}},
            {"main"},
            false,
            true},
        Row{"APageThatNeverAcknowledgesAgreesToTheQuit",
            {"main", "job-1"},
            {"exit", "wait", "wait"},
            {{"job-1", 1}, {"main", 1}},
            {},
            true,
            true},
        Row{"AnAcknowledgedPageHoldsTheQuitPastTheLimit",
            {"main", "job-1"},
            {"exit", "ack job-1", "wait"},
            {{"job-1", 1}},
            {"main", "job-1"},
            false,
            true},
        Row{"NoCancelsTheQuitAndThoseWhoAgreedStayFinished",
            {"main", "job-1", "job-2"},
            {"exit", "yes job-1", "no job-2", "exit"},
            {{"job-1", 1}, {"job-2", 2}},
            {"main", "job-1", "job-2"}},
        Row{"AFinishedPageClosesWithoutBeingAskedAgain",
            {"main", "job-1", "job-2"},
            {"exit", "yes job-1", "no job-2", "close job-1"},
            {{"job-1", 1}, {"job-2", 1}},
            {"main", "job-2"}},
        Row{"AnAnswerThatIsNoBoolChangesNothing",
            {"main", "job-1"},
            {"close job-1", "text job-1"},
            {{"job-1", 1}},
            {"main", "job-1"}},
        Row{"AYesUnaskedClosesItsWindow", {"main", "job-1"}, {"yes job-1"}, {}, {"main"}},
        Row{"AnAckUnaskedMakesTheCloseWaitWithoutSendingOrLimit",
            {"main", "job-1"},
            {"ack job-1", "close job-1", "wait"},
            {},
            {"main", "job-1"},
            false,
            true},
        Row{"AYesToACloseDuringAQuitCountsTowardTheQuit",
            {"main", "job-1", "job-2"},
            {"close job-2", "exit", "yes job-2"},
            {{"job-1", 1}, {"job-2", 1}},
            {"main", "job-1", "job-2"}},
        Row{"ANoToACloseAlsoCancelsAnOverlappingQuit",
            {"main", "job-1", "job-2"},
            {"close job-2", "exit", "no job-2", "yes job-1"},
            {{"job-1", 1}, {"job-2", 1}},
            {"main", "job-2"}},
        Row{"TheLastWindowClosingAsksItsPageThenEnds",
            {"job-1"},
            {"close job-1", "yes job-1"},
            {{"job-1", 1}},
            {},
            true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::menu

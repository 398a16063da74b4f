/*
 * Tests the way a menu command travels from native code into a page. A command and its optional
 * argument are encoded into a script, a target window is picked by focus and label, and a window's
 * address decides whether the script may run there. The pure functions are checked first with
 * tables of cases. The fixture then repeats the steps on a TestApp, both directly and as
 * coroutines on its runtime, and reads the scripts each window recorded.
 */
#include "menu/page_bridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/testing/test_app.hpp"
#include "support/on_main.hpp"

namespace quorvel::menu {
namespace {

using namespace std::chrono_literals;
using platform::testing::TestApp;

constexpr const char* kGatePage = "quorvel://localhost/index.html";
constexpr const char* kEnginePage = "http://127.0.0.1:43117/__quorvel/session?t=ab";

TEST(HookCall, EncodesCommandAndArgumentAsJsonStrings) {
    struct Case {
        std::string command;
        std::optional<std::string> argument;
        std::string script;
    };
    // An absent argument and an empty one stay distinct: the first is written as undefined, the
    // second as "". The check of window.__btMenu in front makes the script do nothing on a page
    // that lacks the hook.
    const Case cases[] = {
        {"view.front", std::nullopt, R"(window.__btMenu && window.__btMenu("view.front", undefined))"},
        {"openPath", "/home/u/a.brevitrace",
         R"(window.__btMenu && window.__btMenu("openPath", "/home/u/a.brevitrace"))"},
        {"openPath", "", R"(window.__btMenu && window.__btMenu("openPath", ""))"},
        {"openPath", "say \"hi\"", R"(window.__btMenu && window.__btMenu("openPath", "say \"hi\""))"},
        {"openPath", "C:\\jobs\\a", R"(window.__btMenu && window.__btMenu("openPath", "C:\\jobs\\a"))"},
        {"openPath", "a\nb\rc\td\be\ff", R"(window.__btMenu && window.__btMenu("openPath", "a\nb\rc\td\be\ff"))"},
        // The other controls as \u00 and lower-case hex; DEL, "/" and
        // non-ASCII as they are.
        {"openPath", std::string("\x00\x01\x1f\x0b\x1b", 5),
         R"(window.__btMenu && window.__btMenu("openPath", "\u0000\u0001\u001f\u000b\u001b"))"},
        {"openPath", "\x7f/\xc3\xa9\xe2\x80\xa8\xf0\x9f\x93\x90",
         "window.__btMenu && window.__btMenu(\"openPath\", \"\x7f/\xc3\xa9\xe2\x80\xa8\xf0\x9f\x93\x90\")"},
        // Bytes that are not UTF-8 leave their place empty: the call does nothing.
        {"openPath", "\xff", R"(window.__btMenu && window.__btMenu("openPath", ))"},
    };
    for (const Case& c : cases) EXPECT_EQ(hook_call(c.command, c.argument), c.script) << c.script;
}

TEST(HookCall, EveryControlCharacterIsEscaped) {
    for (int c = 0; c < 0x20; ++c) {
        // The count-and-character constructor matters for c = 0: it gives a string of one NUL
        // byte, where a C string would be empty.
        const std::string encoded = json_string(std::string(1, static_cast<char>(c)));
        static const std::map<int, std::string> kShort = {
            {8, "\\b"}, {9, "\\t"}, {10, "\\n"}, {12, "\\f"}, {13, "\\r"}};
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        const auto found = kShort.find(c);
        EXPECT_EQ(encoded, "\"" + (found != kShort.end() ? found->second : std::string(hex)) + "\"") << c;
    }
}

TEST(IsEngineAddress, OnlyTheHost127001AfterParsing) {
    struct Case {
        std::optional<std::string> url;
        bool engine;
    };
    // 2130706433 is 127 * 2^24 + 1, the address as a single number, and 127.1 lets its last part
    // fill the remaining three bytes. The host ending in .example rules out a mere prefix
    // comparison. A missing or unparsable address counts as not the engine.
    const Case cases[] = {
        {kEnginePage, true},
        {"https://127.0.0.1/", true},
        {"ws://127.0.0.1:9/", true},  // scheme not looked at
        {"http://user:pw@127.0.0.1:1/a?b#c", true},
        {"http://2130706433:8000/", true},  // written forms of the same address
        {"http://0x7f.0.0.1/", true},
        {"http://127.1/", true},
        {"http://localhost:8000/", false},
        {"http://[::1]:8000/", false},
        {"http://127.0.0.1.example/", false},
        {"http://127.0.0.2/", false},
        {kGatePage, false},
        {"about:blank", false},
        {"not an address", false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_engine_address(c.url), c.engine) << c.url.value_or("(none)");
}

TEST(ChooseTarget, FocusedThenMainThenAnyThenNone) {
    using Info = platform::WindowInfo;
    struct Case {
        std::vector<Info> windows;
        std::optional<std::string> target;
    };
    // With neither focus nor a main window, the first in the list wins: job-3 is chosen although
    // job-1 has the lower label.
    const Case cases[] = {
        {{{"job-1", kEnginePage, false}, {"main", kEnginePage, false}, {"job-2", kGatePage, true}}, "job-2"},
        // What a window shows does not count: a focused gate page is chosen.
        {{{"main", kEnginePage, false}, {"job-1", kGatePage, true}}, "job-1"},
        {{{"job-1", kEnginePage, false}, {"main", std::nullopt, false}}, "main"},
        {{{"job-3", kEnginePage, false}, {"job-1", kEnginePage, false}}, "job-3"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_target(c.windows), c.target) << c.target.value_or("(none)");
}

class PageBridgeTest : public ::testing::Test {
protected:
    // Runs the task on the app's runtime while the test thread blocks for its result. get()
    // rethrows whatever the task threw, so an exception surfaces in the calling test.
    template <class T>
    T on_runtime(runtime::Task<T> task) {
        auto answer = asio::co_spawn(app.runtime().executor(), std::move(task), asio::use_future);
        EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
        return answer.get();
    }

    std::vector<std::string> scripts(const std::string& label) {
        // Settling comes first so that scripts still on their way to the window are in the record
        // before it is read.
        app.settle();
        return app.test_window(label)->record().scripts;
    }

    // The framework builds a new fixture for each test, so windows, focus and recorded scripts do
    // not carry over.
    TestApp app{platform::Context{}};
};

TEST_F(PageBridgeTest, TargetWindowTakesTheFocusedWindowElseMainElseAny) {
    // With no windows both forms give a null pointer, so callers have to check before using the
    // result.
    EXPECT_EQ(target_window(app), nullptr);
    EXPECT_EQ(on_runtime(co_target_window(app)), nullptr);

    app.add_window("job-1", kEnginePage);
    EXPECT_EQ(target_window(app)->label(), "job-1");
    app.add_window("main", kGatePage);
    EXPECT_EQ(target_window(app)->label(), "main");
    EXPECT_EQ(on_runtime(co_target_window(app))->label(), "main");
    app.set_focused("job-1");
    EXPECT_EQ(target_window(app)->label(), "job-1");
    EXPECT_EQ(on_runtime(co_target_window(app))->label(), "job-1");
}

TEST_F(PageBridgeTest, CommandsReachEnginePagesOnlyAndNothingElse) {
    auto engine = app.add_window("job-1", kEnginePage);
    auto gate = app.add_window("main", kGatePage);
    auto blank = app.add_window("job-2", std::nullopt);

    // The plain function is called on the main thread through on_main; the co_ variants below are
    // awaited from the runtime instead.
    quorvel::testing::on_main(app, [&] { send_menu_command(*engine, "view.front"); });
    quorvel::testing::on_main(app, [&] { send_menu_command(*gate, "view.front"); });
    quorvel::testing::on_main(app, [&] { send_menu_command(*blank, "view.front"); });
    on_runtime(co_send_menu_command(app, engine, "openPath", "/j/a \"b\".brevitrace"));
    on_runtime(co_send_menu_command(app, gate, "openPath", "/j/a.brevitrace"));

    // Both routes reach the engine window, in the order sent, and the quotes in the path arrive
    // escaped.
    EXPECT_EQ(scripts("job-1"), (std::vector<std::string>{
                                    R"(window.__btMenu && window.__btMenu("view.front", undefined))",
                                    R"(window.__btMenu && window.__btMenu("openPath", "/j/a \"b\".brevitrace"))",
                                }));
    EXPECT_TRUE(scripts("main").empty());
    EXPECT_TRUE(scripts("job-2").empty());
    EXPECT_TRUE(quorvel::testing::on_main(app, [&] { return is_engine_page(*engine); }));
    EXPECT_FALSE(quorvel::testing::on_main(app, [&] { return is_engine_page(*gate); }));
    // A null window is accepted and answers false.
    EXPECT_FALSE(on_runtime(co_is_engine_page(app, nullptr)));
}

TEST_F(PageBridgeTest, RuntimeCallersWaitForABusyMainThreadWithoutHoldingAWorker) {
    auto engine = app.add_window("main", kEnginePage);
    // The main thread stays blocked until this promise is fulfilled. Should an assertion leave the
    // test early, destroying the promise also makes the shared future ready, so the wait still
    // ends.
    std::promise<void> release;
    auto busy = release.get_future().share();
    app.main_thread().post([busy] { busy.wait(); });

    // More waiting questions than the runtime has workers.
    std::vector<std::future<bool>> answers;
    for (int i = 0; i < 6; ++i) {
        answers.push_back(asio::co_spawn(app.runtime().executor(), co_is_engine_page(app, engine), asio::use_future));
    }
    // Every worker is still free for other work while they wait.
    auto other = asio::co_spawn(
        app.runtime().executor(), []() -> runtime::Task<int> { co_return 7; }, asio::use_future);
    // Were the six questions blocking their workers, this task could find none to run on and would
    // time out.
    ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(other.get(), 7);
    // No answer may arrive yet, since each needs the main thread. A ready future here would mean
    // the window was read from elsewhere.
    for (auto& answer : answers) EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);

    // Has to come before the answers are collected, as they can complete only once the main thread
    // moves on.
    release.set_value();
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(answer.get());
    }
}

}  // namespace
}  // namespace quorvel::menu

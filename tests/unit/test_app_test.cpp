/*
 * Drives TestApp through its main-thread queue, its windows and its exit path, and pins down
 * behaviour that tests built on it rely on. Window calls mostly go through on_main, which runs
 * them on the app's own thread and hands the result back, while settle() comes before reading what
 * an eval or an exit request left behind. Handlers given at construction see close and exit
 * requests and may hold them back. Once an exit goes through, the loop is over: later calls return
 * an error instead of waiting.
 */
#include "platform/testing/test_app.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <type_traits>

#include "support/on_main.hpp"

namespace quorvel::platform::testing {
namespace {

constexpr const char* kEnginePage = "http://127.0.0.1:1/";

using quorvel::testing::on_main;

TEST(TestApp, MainThreadWorkRunsOnItsOwnThreadAndCallersWaitForIt) {
    TestApp app{Context{}};
    EXPECT_FALSE(app.main_thread().is_current());

    // Both facts are gathered in one call, so the thread id and the is_current() answer describe
    // the same moment on the same thread.
    const auto [id, current] =
        on_main(app, [&] { return std::pair(std::this_thread::get_id(), app.main_thread().is_current()); });
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_TRUE(current);

    // A call made on the main thread itself runs at once instead of waiting
    // for its own queue.
    EXPECT_EQ(on_main(app, [&] { return on_main(app, [] { return 7; }); }), 7);

    // An exception does not escape to the caller: it comes back as the Status error, a fixed
    // prefix followed by the what() text.
    const Status threw = app.main_thread().call([] { throw std::runtime_error("boom"); });
    EXPECT_EQ(threw.error(), "main-thread call failed: boom");
}

TEST(TestApp, BuildsWindowsFromTheirSpecAndRecordsWhatTheyAreAsked) {
    TestApp app{Context{}};
    WindowSpec spec;
    spec.label = "main";
    spec.address = LocalPage{"index.html"};
    spec.title = "Gate";
    auto built = app.build_window(spec);
    ASSERT_TRUE(built) << built.error();
    // Only the address changes here, so the refusal can come from nothing but the repeated label.
    // The refused spec is not recorded either, which keeps built_specs() at one.
    spec.address = ExternalUrl{kEnginePage};
    EXPECT_FALSE(app.build_window(spec)) << "labels are unique";
    ASSERT_EQ(app.built_specs().size(), 1u);

    WindowPtr window = built.value();
    EXPECT_EQ(on_main(app, [&] { return window->url(); }), "quorvel://localhost/index.html");
    EXPECT_FALSE(on_main(app, [&] { return window->is_focused(); }));
    EXPECT_TRUE(on_main(app, [&] { return window->focus(); }));
    EXPECT_TRUE(on_main(app, [&] { return window->is_focused(); }));
    EXPECT_TRUE(on_main(app, [&] { return window->set_title("Bracket"); }));
    window->eval("window.x = 1");
    // eval was called from the test thread without waiting, so the queue has to settle before the
    // record is read.
    app.settle();

    const TestWindowRecord record = app.test_window("main")->record();
    EXPECT_EQ(record.scripts, std::vector<std::string>{"window.x = 1"});
    // The title from the spec counts as the first entry, ahead of the one set later.
    EXPECT_EQ(record.titles, (std::vector<std::string>{"Gate", "Bracket"}));
    EXPECT_EQ(record.focus_calls, 1);
}

TEST(TestApp, AClosedWindowGoesUnlessTheWindowEventHandlerHoldsItBack) {
    AppSettings settings;
    settings.window_events = [](Window& window, WindowEvent& event) {
        // std::get throws if the event is of another kind, so this handler relies on job-1
        // receiving close requests only.
        if (window.label() == "job-1") std::get<CloseRequested>(event).prevent();
    };
    TestApp app{Context{}, std::move(settings)};
    auto held = app.add_window("job-1", kEnginePage);
    auto closed = app.add_window("job-2", kEnginePage);

    // close() reports success for both windows, even the one whose handler holds it back; only the
    // lookups below tell them apart.
    EXPECT_TRUE(on_main(app, [&] { return held->close(); }));
    EXPECT_TRUE(on_main(app, [&] { return closed->close(); }));
    EXPECT_EQ(app.window("job-1"), held);
    EXPECT_EQ(app.window("job-2"), nullptr);
    EXPECT_EQ(closed->record().close_calls, 1);

    // As on the real platform, a closed window shows nothing and does nothing.
    EXPECT_EQ(on_main(app, [&] { return closed->url(); }), std::nullopt);
    EXPECT_EQ(on_main(app, [&] { return closed->focus(); }).error(), "the window is closed");
    EXPECT_EQ(app.exit_requests(), std::vector<int>{}) << "a window is still open";
}

TEST(TestApp, TheRunEventHandlerSeesEachExitRequestAndMayHoldItBack) {
    enum class Handler { None, Prevents, Throws };
    struct Case {
        Handler handler;
        std::optional<int> exit_code;
    };
    // The throwing handler fails before it reaches prevent(), so its exit goes ahead with code 3
    // just as if there were no handler. Only the preventing one leaves the exit code empty.
    for (const Case& c : {Case{Handler::None, 3}, Case{Handler::Prevents, std::nullopt}, Case{Handler::Throws, 3}}) {
        int seen = -1;
        RunEventHandler handler;
        if (c.handler != Handler::None) {
            handler = [&seen, kind = c.handler](App&, RunEvent& event) {
                auto& exit = std::get<ExitRequested>(event);
                seen = exit.code();
                if (kind == Handler::Throws) throw std::runtime_error("handler broke");
                exit.prevent();
            };
        }
        TestApp app{Context{}, {}, std::move(handler)};
        app.add_window("main", kEnginePage);
        app.request_exit(3);
        app.settle();
        EXPECT_EQ(app.exit_code(), c.exit_code) << static_cast<int>(c.handler);
        EXPECT_EQ(app.exit_requests(), std::vector<int>{3});
        EXPECT_EQ(seen, c.handler == Handler::None ? -1 : 3);
        // A completed exit leaves no windows, and a prevented one leaves the single window open.
        EXPECT_EQ(app.windows().size(), c.exit_code ? 0u : 1u);
    }
}

TEST(TestApp, AnExitThatGoesThroughDestroysTheWindowsAndEndsTheLoop) {
    bool hold = true;
    int close_requests = 0;
    AppSettings settings;
    // Counts window events of whatever kind, so the zero checked at the end proves that an exit
    // destroys windows without asking them to close.
    settings.window_events = [&](Window&, WindowEvent&) { ++close_requests; };
    TestApp app{Context{}, std::move(settings), [&hold](App&, RunEvent& event) {
                    if (hold) std::get<ExitRequested>(event).prevent();
                }};
    auto main = app.add_window("main", kEnginePage);
    auto job = app.add_window("job-1", kEnginePage);

    app.request_exit(1);
    app.settle();
    EXPECT_EQ(app.exit_code(), std::nullopt);
    EXPECT_TRUE(on_main(app, [&] { return main->focus(); })) << "held back, everything goes on";

    // The exit handler reads this flag on the main thread, so it is changed there too and the two
    // accesses cannot race.
    on_main(app, [&] { hold = false; });
    app.request_exit(4);
    app.settle();
    EXPECT_EQ(app.exit_code(), 4);
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(close_requests, 0);
    EXPECT_EQ(main->record().close_calls + job->record().close_calls, 0);

    // Nothing runs on the ended loop; a later request is recorded but the
    // application has already exited with its code.
    EXPECT_EQ(app.main_thread().call([] { return 1; }).error(), "the event loop has ended");
    WindowSpec spec;
    spec.label = "job-2";
    EXPECT_EQ(app.build_window(spec).error(), "the event loop has ended");
    // Requests are logged even now, giving 1, 4, 5, but the code stays at the 4 that ended the
    // loop.
    app.request_exit(5);
    EXPECT_EQ(app.exit_requests(), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(app.exit_code(), 4);
}

TEST(TestApp, ClosingTheLastWindowRequestsTheExitWithCodeZero) {
    std::vector<int> seen;
    TestApp app{
        Context{}, {}, [&seen](App&, RunEvent& event) { seen.push_back(std::get<ExitRequested>(event).code()); }};
    auto main = app.add_window("main", kEnginePage);
    auto job = app.add_window("job-1", kEnginePage);

    EXPECT_TRUE(on_main(app, [&] { return job->close(); }));
    app.settle();
    // The main window is still open, so closing the job must not reach the exit handler. The
    // vector is copied on the main thread, where the handler appends to it.
    EXPECT_EQ(on_main(app, [&] { return seen; }), std::vector<int>{});

    EXPECT_TRUE(on_main(app, [&] { return main->close(); }));
    app.settle();
    EXPECT_EQ(seen, std::vector<int>{0});
    EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
    EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
}  // namespace quorvel::platform::testing

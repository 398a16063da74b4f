#include "platform/testing/test_app.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::platform::testing {
namespace {

TEST(TestApp, MainThreadWorkRunsOnItsOwnThreadAndCallersWaitForIt) {
    TestApp app{Context{}};
    EXPECT_FALSE(app.main_thread().is_current());

    const auto answer =
        app.main_thread().call([&] { return std::pair(std::this_thread::get_id(), app.main_thread().is_current()); });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_NE(answer.value().first, std::this_thread::get_id());
    EXPECT_TRUE(answer.value().second);

    // A call made on the main thread itself runs at once instead of waiting
    // for its own queue.
    const auto nested = app.main_thread().call([&] { return app.main_thread().call([] { return 7; }).value(); });
    ASSERT_TRUE(nested) << nested.error();
    EXPECT_EQ(nested.value(), 7);
}

TEST(TestApp, BuildsWindowsFromTheirSpecAndRecordsWhatTheyAreAsked) {
    TestApp app{Context{}};
    WindowSpec spec;
    spec.label = "main";
    spec.address = LocalPage{"index.html"};
    spec.title = "Gate";
    auto built = app.build_window(spec);
    ASSERT_TRUE(built) << built.error();
    spec.address = ExternalUrl{"http://127.0.0.1:1/"};
    EXPECT_FALSE(app.build_window(spec)) << "labels are unique";
    ASSERT_EQ(app.built_specs().size(), 1u);

    WindowPtr window = built.value();
    EXPECT_EQ(window->url(), "quorvel://localhost/index.html");
    EXPECT_FALSE(window->is_focused());
    EXPECT_TRUE(window->focus());
    EXPECT_TRUE(window->is_focused());
    EXPECT_TRUE(window->set_title("Bracket"));
    window->eval("window.x = 1");
    app.settle();

    const TestWindowRecord record = app.test_window("main")->record();
    EXPECT_EQ(record.scripts, std::vector<std::string>{"window.x = 1"});
    EXPECT_EQ(record.titles, (std::vector<std::string>{"Gate", "Bracket"}));
    EXPECT_EQ(record.focus_calls, 1);
}

TEST(TestApp, AClosedWindowGoesUnlessTheWindowEventHandlerHoldsItBack) {
    AppSettings settings;
    settings.window_events = [](Window& window, WindowEvent& event) {
        if (window.label() == "job-1") std::get<CloseRequested>(event).prevent();
    };
    TestApp app{Context{}, std::move(settings)};
    auto held = app.add_window("job-1", "http://127.0.0.1:1/");
    auto closed = app.add_window("job-2", "http://127.0.0.1:1/");

    EXPECT_TRUE(held->close());
    EXPECT_TRUE(closed->close());
    EXPECT_EQ(app.window("job-1"), held);
    EXPECT_EQ(app.window("job-2"), nullptr);
    EXPECT_EQ(closed->record().close_calls, 1);
}

}  // namespace
}  // namespace quorvel::platform::testing

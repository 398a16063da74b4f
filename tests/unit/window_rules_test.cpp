#include "lib/window_rules.hpp"

#include <gtest/gtest.h>

#include "lib/main_window.hpp"
#include "platform/testing/test_app.hpp"

namespace quorvel {
namespace {

using platform::DownloadEvent;

TEST(MainNavigation, LocalPagesAndLoopbackOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"quorvel://localhost/index.html", true},
        {"http://127.0.0.1:8123/__quorvel/session?t=ab", true},
        {"https://127.0.0.1/", true},  // any scheme and port on the loopback host
        {"http://127.1:80/", true},    // the parser's dotted-decimal form
        {"http://localhost:8123/", false},
        {"http://127.0.0.2/", false},
        {"http://127.0.0.1.example/", false},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(main_navigation_allowed(c.url), c.allowed) << c.url;
}

struct WindowRulesTest : ::testing::Test {
    platform::testing::TestApp app{platform::Context{}};
};

TEST_F(WindowRulesTest, TitlesNamingTheLoopbackOrBlankBecomeTheDisplayName) {
    auto window = app.add_window("main", std::nullopt);
    const std::pair<const char*, const char*> cases[] = {
        {"", "Brevitrace"},
        {"   \t", "Brevitrace"},
        {"\xE3\x80\x80", "Brevitrace"},  // ideographic space only
        {"http://127.0.0.1:4000/", "Brevitrace"},
        {"Job 127.0.0.1 copy", "Brevitrace"},
        {"  Bracket job  ", "  Bracket job  "},  // shown with its blanks
        {"Bracket", "Bracket"},
    };
    for (const auto& [title, shown] : cases) {
        // The platform calls the hook on the main thread.
        ASSERT_TRUE(app.main_thread().call([&] { title_hook(*window, title); }));
        EXPECT_EQ(window->record().titles.back(), shown) << '"' << title << '"';
    }
}

TEST(DownloadHook, PlacesRequestsInDownloadsUnderTheirFileName) {
    DownloadEvent request{DownloadEvent::Kind::Requested, "http://127.0.0.1:1/r", "/tmp/elsewhere/report.pdf"};
    EXPECT_TRUE(download_hook(std::filesystem::path("/home/u/Downloads"), request));
    EXPECT_EQ(request.destination, "/home/u/Downloads/report.pdf");

    DownloadEvent without_folder{DownloadEvent::Kind::Requested, "u", "/tmp/elsewhere/report.pdf"};
    EXPECT_TRUE(download_hook(std::nullopt, without_folder));
    EXPECT_EQ(without_folder.destination, "/tmp/elsewhere/report.pdf");

    DownloadEvent no_name{DownloadEvent::Kind::Requested, "u", "/tmp/folder/"};
    EXPECT_TRUE(download_hook(std::filesystem::path("/d"), no_name));
    EXPECT_EQ(no_name.destination, "/tmp/folder/");

    DownloadEvent finished{DownloadEvent::Kind::Finished, "u", "/tmp/x.pdf", true};
    EXPECT_TRUE(download_hook(std::filesystem::path("/d"), finished));
    EXPECT_EQ(finished.destination, "/tmp/x.pdf");
}

TEST_F(WindowRulesTest, MainWindowStartsOnTheGatePageWithItsSettings) {
    auto built = create_main_window(app, std::filesystem::path("/d"));
    ASSERT_TRUE(built) << built.error();
    const auto specs = app.built_specs();
    ASSERT_EQ(specs.size(), 1u);
    const platform::WindowSpec& spec = specs.front();
    EXPECT_EQ(spec.label, "main");
    EXPECT_EQ(std::get<platform::LocalPage>(spec.address).path, "index.html");
    EXPECT_EQ(spec.title, "Brevitrace");
    EXPECT_EQ(spec.inner_size.width, 1280.0);
    EXPECT_EQ(spec.inner_size.height, 820.0);
    ASSERT_TRUE(spec.min_inner_size);
    EXPECT_EQ(spec.min_inner_size->width, 900.0);
    EXPECT_EQ(spec.min_inner_size->height, 600.0);
    EXPECT_TRUE(spec.navigation("quorvel://localhost/index.html"));
    EXPECT_FALSE(spec.navigation("http://localhost/"));

    DownloadEvent request{DownloadEvent::Kind::Requested, "u", "/tmp/a/b.txt"};
    EXPECT_TRUE(spec.download(*built.value(), request));
    EXPECT_EQ(request.destination, "/d/b.txt");
}

}  // namespace
}  // namespace quorvel

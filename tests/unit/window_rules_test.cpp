#include "lib/window_rules.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/main_window.hpp"
#include "platform/testing/test_app.hpp"
#include "support/window_settings.hpp"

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

TEST(JobNavigation, LoopbackHostOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8123/__quorvel/session?t=ab", true},
        {"ws://127.0.0.1/", true},  // the scheme is not looked at
        {"http://2130706433/", true},
        {"quorvel://localhost/index.html", false},  // not even the gate page
        {"http://localhost:8123/", false},
        {"http://[::1]:8123/", false},
        {"http://127.0.0.1.example/", false},
        {"about:blank", false},
        {"blob:http://127.0.0.1:8123/0b6e", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(job_navigation_allowed(c.url), c.allowed) << c.url;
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
        {"127.0.0.1", "Brevitrace"},
        {"127.0.0.2 bracket", "127.0.0.2 bracket"},
        {"\n\t\r\v\f", "Brevitrace"},
        {"Bracket\x01\x1b[31m", "Bracket\x01\x1b[31m"},  // controls that are no white space stay
    };
    for (const auto& [title, shown] : cases) {
        // The platform calls the hook on the main thread.
        ASSERT_TRUE(app.main_thread().call([&] { title_hook(*window, title); }));
        EXPECT_EQ(window->record().titles.back(), shown) << '"' << title << '"';
    }
    const std::string long_title(100'000, 'x');
    ASSERT_TRUE(app.main_thread().call([&] {
        title_hook(*window, long_title);
        title_hook(*window, long_title + "127.0.0.1");
    }));
    const auto titles = window->record().titles;
    EXPECT_EQ(titles[titles.size() - 2], long_title);
    EXPECT_EQ(titles.back(), "Brevitrace");
}

// A Downloads folder of the test's own, removed afterwards.
class DownloadHookTest : public ::testing::Test {
protected:
    DownloadHookTest() {
        std::filesystem::path base = std::filesystem::temp_directory_path() / "quorvel-downloads-XXXXXX";
        std::string name = base.string();
        EXPECT_NE(::mkdtemp(name.data()), nullptr);
        downloads = name;
    }
    ~DownloadHookTest() override { std::filesystem::remove_all(downloads); }

    DownloadEvent request(std::string proposed) {
        DownloadEvent event{DownloadEvent::Kind::Requested, "http://127.0.0.1:1/r", std::move(proposed)};
        EXPECT_TRUE(download_hook(downloads, event));
        return event;
    }

    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(downloads)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path downloads;
};

TEST_F(DownloadHookTest, TakesTheFirstFreeNameAndLeavesEveryFileThatIsThere) {
    { std::ofstream(downloads / "report.pdf") << "the first report"; }
    const DownloadEvent second = request("/tmp/elsewhere/report.pdf");
    EXPECT_EQ(second.destination, (downloads / "report (1).pdf").string());
    EXPECT_TRUE(second.replace_existing) << "the download writes over the file the hook made for it";
    EXPECT_EQ(request("/tmp/report.pdf").destination, (downloads / "report (2).pdf").string());
    EXPECT_EQ(request("/tmp/.bashrc").destination, (downloads / ".bashrc").string());
    EXPECT_EQ(request("/tmp/.bashrc").destination, (downloads / ".bashrc (1)").string());
    EXPECT_EQ(request("/tmp/archive.tar.gz").destination, (downloads / "archive.tar.gz").string());
    EXPECT_EQ(request("/tmp/archive.tar.gz").destination, (downloads / "archive.tar (1).gz").string());
    EXPECT_EQ(request("/tmp/README").destination, (downloads / "README").string());
    EXPECT_EQ(request("/tmp/README").destination, (downloads / "README (1)").string());

    EXPECT_EQ(files(),
              (std::set<std::string>{"report.pdf", "report (1).pdf", "report (2).pdf", ".bashrc", ".bashrc (1)",
                                     "archive.tar.gz", "archive.tar (1).gz", "README", "README (1)"}));
    std::ifstream first(downloads / "report.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "the first report");
}

TEST_F(DownloadHookTest, DownloadsOfOneNameAtOnceEachGetAFileOfTheirOwn) {
    constexpr int kDownloads = 16;
    std::vector<std::string> destinations(kDownloads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kDownloads; ++i) {
        threads.emplace_back([&, i] { destinations[i] = request("/tmp/report.pdf").destination; });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<std::string>(destinations.begin(), destinations.end()).size(), std::size_t{kDownloads});
    EXPECT_EQ(files().size(), std::size_t{kDownloads});
}

TEST_F(DownloadHookTest, ProposalsWithoutAFileNameOrAFolderKeepTheirDestination) {
    // A name that is a path stays inside the folder.
    EXPECT_EQ(request("/home/u/Downloads/../../.bashrc").destination, (downloads / ".bashrc").string());
    for (const char* proposed : {"/tmp/folder/", "", "/tmp/..", "/tmp/."}) {
        const DownloadEvent kept = request(proposed);
        EXPECT_EQ(kept.destination, proposed);
        EXPECT_FALSE(kept.replace_existing);
    }
    EXPECT_EQ(files(), std::set<std::string>{".bashrc"});

    DownloadEvent without_folder{DownloadEvent::Kind::Requested, "u", "/tmp/elsewhere/report.pdf"};
    EXPECT_TRUE(download_hook(std::nullopt, without_folder));
    EXPECT_EQ(without_folder.destination, "/tmp/elsewhere/report.pdf");
    EXPECT_FALSE(without_folder.replace_existing);

    DownloadEvent finished{DownloadEvent::Kind::Finished, "u", "/tmp/x.pdf", true};
    EXPECT_TRUE(download_hook(downloads, finished));
    EXPECT_EQ(finished.destination, "/tmp/x.pdf");
}

TEST_F(DownloadHookTest, AFolderThatTakesNoFileLeavesTheDownloadToFailThere) {
    const std::filesystem::path missing = downloads / "missing";
    DownloadEvent event{DownloadEvent::Kind::Requested, "u", "/tmp/report.pdf"};
    EXPECT_TRUE(download_hook(missing, event));
    EXPECT_EQ(event.destination, (missing / "report.pdf").string());
    EXPECT_FALSE(event.replace_existing);
}

TEST_F(WindowRulesTest, MainWindowStartsOnTheGatePageWithItsSettings) {
    auto built = create_main_window(app, std::filesystem::path("/d"));
    ASSERT_TRUE(built) << built.error();
    const auto specs = app.built_specs();
    ASSERT_EQ(specs.size(), 1u);
    const platform::WindowSpec& spec = specs.front();
    EXPECT_EQ(spec.label, "main");
    EXPECT_EQ(std::get<platform::LocalPage>(spec.address).path, "index.html");
    quorvel::testing::expect_window_settings(spec);
    EXPECT_TRUE(spec.navigation("quorvel://localhost/index.html"));
    EXPECT_FALSE(spec.navigation("http://localhost/"));

    DownloadEvent request{DownloadEvent::Kind::Requested, "u", "/tmp/a/b.txt"};
    EXPECT_TRUE(spec.download(*built.value(), request));
    EXPECT_EQ(request.destination, "/d/b.txt");
}

}  // namespace
}  // namespace quorvel

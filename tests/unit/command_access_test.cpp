#include "platform/access/command_access.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "config/build_context.hpp"
#include "platform/page_api/page_commands.hpp"
#include "platform/testing/test_app.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kGatePage = "quorvel://localhost/index.html";
constexpr const char* kEnginePage = "http://127.0.0.1:5173/__quorvel/session?t=ab";

TEST(WildcardMatch, MatchesTheWholeLabelWithCase) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"main", "main", true},    {"main", "Main", false},  {"main", "main2", false},  {"job-*", "job-", true},
        {"job-*", "job-17", true}, {"job-*", "job1", false}, {"job-*", "Job-1", false}, {"*", "", true},
        {"**", "x", true},         {"a*b*c", "axbyc", true}, {"a*b", "abab", true},     {"a*b", "abc", false},
        {"*-*", "main", false},    {"", "", true},           {"", "x", false},
    };
    for (const auto& [pattern, text, matches] : cases) {
        EXPECT_EQ(wildcard_match(pattern, text), matches) << '"' << pattern << "\" against \"" << text << '"';
    }
}

TEST(OriginPattern, MatchesEachComponentWithItsWildcards) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"https://*.example.org", "https://a.example.org/x?y#z", true},
        {"https://*.example.org", "https://example.org/", false},
        {"https://*.example.org", "http://a.example.org/", false},
        {"http://127.0.0.1:8080/app/*", "http://127.0.0.1:8080/app/page", true},
        {"http://127.0.0.1:8080/app/*", "http://127.0.0.1:8080/other", false},
        {"http://127.0.0.1:8080/app/*", "http://127.0.0.1:8081/app/page", false},
        {"http://h/?q=1", "http://h/any/path?q=1", true},
        {"http://h/?q=1", "http://h/?q=2", false},
        {"http://h/#top", "http://h/p?q#top", true},
        {"http://u:*@h", "http://u:p@h/", true},
        {"http://u:*@h", "http://v:p@h/", false},
        {"http://u:*@h", "http://h/", false},
        // An empty port names the default port only.
        {"http://h:", "http://h:80/", true},
        {"http://h:", "http://h:81/", false},
        {"http://[::1]:*", "http://[::1]:5/", true},
        {"*://h", "ftp://h/", true},
        {"http://h", "not an address", false},
    };
    for (const auto& [source, url, matches] : cases) {
        const auto pattern = OriginPattern::compile(source);
        ASSERT_TRUE(pattern) << pattern.error();
        EXPECT_EQ(pattern.value()->source(), source);
        EXPECT_EQ(pattern.value()->matches(url), matches) << source << " against " << url;
    }
}

TEST(OriginPattern, RefusesSyntaxItDoesNotSupport) {
    for (const char* source : {"http://127.0.0.1::port", "http://:host", "http://h/:id", "http://h/(a|b)",
                               "http://{a.}?h", "http://h/a+", "http://h/\\*", "127.0.0.1:*", "//127.0.0.1:*", ""}) {
        const auto pattern = OriginPattern::compile(source);
        ASSERT_FALSE(pattern) << source;
        EXPECT_NE(pattern.error().find(source), std::string::npos) << pattern.error();
    }
}

TEST(CommandAccess, TheTableHoldsTheNineProgramCommands) {
    const AccessConfig access = config::command_access();
    std::vector<std::string> names;
    for (const auto& [name, rules] : access.allowed) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"open_app", "pick_folder", "pick_open_path", "pick_save_path", "quit_ack",
                                        "quit_answer", "take_pending_open", "update_check", "update_install"}));
    EXPECT_TRUE(access.denied.empty());
    EXPECT_TRUE(access.app_manifest);
}

TEST(CommandAccess, GrantsByWindowLabelAndPageOrigin) {
    struct Case {
        const char* command;
        const char* window;
        const char* page;
        bool allowed;
    };
    const Case cases[] = {
        // The gate page in "main" starts the session and drives updates ...
        {"open_app", "main", kGatePage, true},
        {"update_check", "main", kGatePage, true},
        {"update_install", "main", kGatePage, true},
        {"take_pending_open", "main", kGatePage, true},
        // ... but not from a job window.
        {"open_app", "job-1", kGatePage, false},
        {"update_install", "job-1", kGatePage, false},
        {"quit_ack", "job-1", kGatePage, true},
        // No engine page may call the gate page's commands.
        {"open_app", "main", kEnginePage, false},
        {"update_check", "main", kEnginePage, false},
        {"update_install", "job-2", kEnginePage, false},
        // Engine pages reach the shared commands in every window.
        {"pick_folder", "main", kEnginePage, true},
        {"pick_folder", "job-1", kEnginePage, true},
        {"quit_answer", "job-42", kEnginePage, true},
        {"pick_folder", "Main", kEnginePage, false},
        {"pick_folder", "job1", kEnginePage, false},
        {"pick_folder", "", kEnginePage, false},
        // Any port or none, any path, query, fragment and user information.
        {"take_pending_open", "main", "http://127.0.0.1/", true},
        {"take_pending_open", "main", "http://127.0.0.1", true},
        {"take_pending_open", "main", "http://127.0.0.1:80/x", true},
        {"take_pending_open", "main", "http://127.0.0.1:9/a/b?c=d#e", true},
        {"take_pending_open", "main", "http://me:pw@127.0.0.1:9/", true},
        {"take_pending_open", "main", "http://127.1:9/", true},
        // Only plain http on exactly 127.0.0.1.
        {"take_pending_open", "main", "https://127.0.0.1:9/", false},
        {"take_pending_open", "main", "http://localhost:9/", false},
        {"take_pending_open", "main", "http://127.0.0.2:9/", false},
        {"take_pending_open", "main", "http://127.0.0.1.evil.test/", false},
        {"take_pending_open", "main", "ws://127.0.0.1:9/", false},
        {"take_pending_open", "main", "", false},
        // A packaged page only under the local origin itself.
        {"open_app", "main", "quorvel://localhost", true},
        {"open_app", "main", "quorvel://other/index.html", false},
        {"open_app", "main", "quorvel://localhost:1/index.html", false},
        // Built-in and unknown commands are not in the table.
        {"window_title", "main", kGatePage, false},
        {"x", "main", kGatePage, false},
    };
    const AccessConfig access = config::command_access();
    for (const auto& [command, window, page, allowed] : cases) {
        EXPECT_EQ(is_call_allowed(access, command, window, window, classify_page(page, kLocalOrigin)), allowed)
            << command << " from window \"" << window << "\" on " << page;
    }
}

TEST(CommandAccess, AWebviewPatternGrantsWhateverTheWindow) {
    AccessConfig access;
    access.allowed["pick_folder"] = {AccessRule{
        .context = AccessRule::Context::Local, .origin = nullptr, .windows = {"main"}, .webviews = {"panel-*"}}};
    const PageOrigin gate = classify_page(kGatePage, kLocalOrigin);
    EXPECT_TRUE(is_call_allowed(access, "pick_folder", "job-1", "panel-2", gate));
    EXPECT_TRUE(is_call_allowed(access, "pick_folder", "main", "other", gate));
    EXPECT_FALSE(is_call_allowed(access, "pick_folder", "job-1", "other", gate));
}

TEST(CommandAccess, ARefusedCallRunsNoHandlerAndSaysSo) {
    Context context;
    context.access = config::command_access();
    std::atomic<int> handled{0};
    AppSettings settings;
    settings.commands = [&](App&, PageCall call) -> std::optional<PageCall> {
        ++handled;
        call.reply.resolve(nullptr);
        return std::nullopt;
    };
    testing::TestApp app(std::move(context), std::move(settings));
    app.add_window("main", kEnginePage);

    for (const char* command : {"open_app", "update_check", "update_install"}) {
        auto reply = app.inject_call("main", kEnginePage, command, nlohmann::json::object());
        ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(reply.get(), (testing::TestReply{false, std::string("Command ") + command + " not allowed by ACL"}));
    }
    EXPECT_EQ(handled, 0);

    auto granted = app.inject_call("main", kEnginePage, "take_pending_open");
    ASSERT_EQ(granted.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(granted.get(), (testing::TestReply{true, nullptr}));
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace quorvel::platform

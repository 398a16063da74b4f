/*
 * Checks who may run which page command, from single patterns up to refused calls in a running
 * test app. Label wildcards and origin patterns come first, because the rules are made of them;
 * then the table from config::command_access is checked for its content and its decisions. A
 * decision takes two steps: classify_page turns a page's address into an origin, and check_call
 * holds command, window label, web view label and origin against the table, answering the matching
 * rules or a refusal text. Tests that alter a table alter a local one, so their order does not
 * matter.
 */
#include "platform/access/command_access.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/build_context.hpp"
#include "config/loopback_origin_pattern.hpp"
#include "platform/page_api/page_commands.hpp"
#include "platform/testing/test_app.hpp"
#include "support/log_capture.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kGatePage = "quorvel://localhost/index.html";
// An http page on the loopback address, which falls under the remote rules; the gate page above
// falls under the local ones.
constexpr const char* kEnginePage = "http://127.0.0.1:5173/__quorvel/session?t=ab";

TEST(WildcardMatch, MatchesTheWholeLabelWithCase) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // A star stands for zero or more characters, so job-* takes job- itself but not job1, which
    // lacks the hyphen. For a*b against abab the star has to take in "ba": a matcher that settled
    // for the first b would have text left over and answer wrongly.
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
        // The streamed text is evaluated just when the check fails, so error() is not asked of a
        // pattern that compiled. The check has to stop the test, as value() is used next.
        ASSERT_TRUE(pattern) << pattern.error();
        // The pattern keeps its text as written, which describe() below relies on to show a remote
        // rule.
        EXPECT_EQ(pattern.value()->source(), source);
        EXPECT_EQ(pattern.value()->matches(url), matches) << source << " against " << url;
    }
}

TEST(OriginPattern, RefusesSyntaxItDoesNotSupport) {
    // Named parts, groups, repeats and escapes are refused and not taken as literal text, which
    // would leave a rule that quietly matches something else. A pattern without a scheme is
    // refused as well.
    for (const char* source : {"http://127.0.0.1::port", "http://:host", "http://h/:id", "http://h/(a|b)",
                               "http://{a.}?h", "http://h/a+", "http://h/\\*", "127.0.0.1:*", "//127.0.0.1:*", ""}) {
        const auto pattern = OriginPattern::compile(source);
        ASSERT_FALSE(pattern) << source;
        // The error quotes the pattern, so that a bad entry can be found among many.
        EXPECT_NE(pattern.error().find(source), std::string::npos) << pattern.error();
    }
}

TEST(LoopbackOriginPattern, MatchesPlainHttpOn127001Only) {
    const auto pattern = config::loopback_origin_pattern();
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_EQ(pattern.value()->source(), "http://127.0.0.1:*");
    struct Case {
        const char* url;
        bool matches;
    };
    // The host is compared in full and as a name: localhost and [::1] fail although they also mean
    // this machine, and 127.0.0.1.evil.test fails although it begins with the address. The star
    // for the port also admits an address that gives none, and user information is not looked at
    // because the pattern has none.
    const Case cases[] = {
        {"http://127.0.0.1:5173/", true},
        {"http://127.0.0.1:1/__quorvel/session?t=ab#top", true},
        {"http://127.0.0.1:80/x", true},
        {"http://127.0.0.1/", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:9/a/b/c", true},
        {"http://127.0.0.1:9/?", true},
        {"http://127.0.0.1:9/#", true},
        {"http://me:pw@127.0.0.1:9/", true},
        {"http://me@127.0.0.1/", true},
        {"http://127.1:9/", true},  // the same host, as the parser writes it
        {"https://127.0.0.1:9/", false},
        {"ws://127.0.0.1:9/", false},
        {"http://localhost:9/", false},
        {"http://127.0.0.2:9/", false},
        {"http://127.0.0.1.evil.test/", false},
        {"http://[::1]:9/", false},
        {"quorvel://localhost/index.html", false},
        {"", false},
    };
    for (const auto& [url, matches] : cases) EXPECT_EQ(pattern.value()->matches(url), matches) << url;
    // Each call compiles a pattern of its own.
    EXPECT_NE(config::loopback_origin_pattern().value().get(), pattern.value().get());
}

TEST(CommandAccess, TheTableHolds106CommandsInByteOrder) {
    const AccessConfig access = config::command_access();
    ASSERT_EQ(access.allowed.size(), 106u);
    std::vector<std::string> names;
    for (const auto& [name, rules] : access.allowed) names.push_back(name);
    // The characters are compared as unsigned bytes. Where char is signed, a plain comparison
    // would put bytes from 0x80 up before the ASCII ones.
    EXPECT_TRUE(std::ranges::is_sorted(names, [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    }));
    std::vector<std::string> program;
    // Built-in commands are written as area and name with a colon between, so a name without a
    // colon is the program's own. These nine and the 97 built-in ones make up the 106.
    std::copy_if(names.begin(), names.end(), std::back_inserter(program),
                 [](const std::string& name) { return name.find(':') == std::string::npos; });
    EXPECT_EQ(program,
              (std::vector<std::string>{"open_app", "pick_folder", "pick_open_path", "pick_save_path", "quit_ack",
                                        "quit_answer", "take_pending_open", "update_check", "update_install"}));
    EXPECT_TRUE(access.denied.empty());
    // With this flag on, the program's own commands are judged by the table too. Turned off, they
    // all pass, as a later test shows.
    EXPECT_TRUE(access.app_manifest);
    EXPECT_EQ(access.manifests.size(), 14u);
}

// How a rule reads: "local main" or "remote http://127.0.0.1:* job-*,main".
std::string describe(const AccessRule& rule) {
    // The origin is read for remote rules alone, since a local rule carries none and its pointer
    // is null.
    std::string text = rule.context == AccessRule::Context::Local ? "local" : "remote " + rule.origin->source();
    for (std::size_t i = 0; i < rule.windows.size(); ++i) text += (i == 0 ? " " : ",") + rule.windows[i];
    // The web view patterns are noted without being listed. That is enough to make a rule of the
    // table that has any differ from the texts expected below.
    if (!rule.webviews.empty()) text += " webviews";
    return text;
}

TEST(CommandAccess, EachCommandHasItsRules) {
    const AccessConfig access = config::command_access();
    const std::vector<std::string> gate_only = {"local main"};
    // Two rules for each shared command, local first. The texts are compared as a list, so a
    // change of order in the table fails as well.
    const std::vector<std::string> shared = {"local job-*,main", "remote http://127.0.0.1:* job-*,main"};
    std::vector<const OriginPattern*> patterns;
    for (const auto& [name, rules] : access.allowed) {
        std::vector<std::string> read;
        for (const AccessRule& rule : rules) {
            read.push_back(describe(rule));
            // Plain pointers into the rules of access, which stays alive and unchanged to the end
            // of the test.
            if (rule.origin) patterns.push_back(rule.origin.get());
        }
        // Three pick_ commands, two quit_ commands and take_pending_open make six, each with one
        // remote rule; this is the six expected below. A new program command whose name does not
        // fit here is expected to be for the gate page only.
        const bool is_shared = name.starts_with("pick_") || name.starts_with("quit_") || name == "take_pending_open";
        EXPECT_EQ(read, is_shared ? shared : gate_only) << name;
    }
    // Six remote rules, each with its own compiled pattern.
    ASSERT_EQ(patterns.size(), 6u);
    std::ranges::sort(patterns);
    // Sorting puts equal pointers side by side, and unique then returns the leftover tail. The
    // tail is empty, starting at end(), just when no pattern is shared.
    EXPECT_EQ(std::ranges::unique(patterns).begin(), patterns.end());
}

TEST(CommandAccess, GrantsByWindowLabelAndPageOrigin) {
    struct Case {
        const char* command;
        const char* window;
        const char* page;
        bool allowed;
    };
    // A call passes when a single rule of the command fits both the window label and the page.
    // open_app from job-1 fails on the label, open_app from the engine page fails on the origin,
    // and pick_folder passes from either page because it has a rule for each.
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
        {"pick_folder", "job-", kEnginePage, true},
        {"pick_folder", "", kEnginePage, false},
        // Any port or none, any path, query, fragment and user information.
        {"take_pending_open", "main", "http://127.0.0.1/", true},
        {"take_pending_open", "main", "http://127.0.0.1:9/a/b?c=d#e", true},
        {"take_pending_open", "main", "http://me:pw@127.0.0.1:9/", true},
        // Only plain http on exactly 127.0.0.1.
        {"take_pending_open", "main", "https://127.0.0.1:9/", false},
        {"take_pending_open", "main", "http://localhost:9/", false},
        {"take_pending_open", "main", "http://127.0.0.2:9/", false},
        {"take_pending_open", "main", "", false},
        // A packaged page only under the local origin itself.
        {"open_app", "main", "quorvel://localhost", true},
        {"open_app", "main", "quorvel://other/index.html", false},
        {"open_app", "main", "quorvel://localhost:1/index.html", false},
        // Built-in commands: the gate page in "main" alone.
        {"window:title", "main", kGatePage, true},
        {"path:join", "main", kGatePage, true},
        {"menu:new", "main", kGatePage, true},
        {"window:title", "job-1", kGatePage, false},
        {"window:title", "main", kEnginePage, false},
        {"window:title", "job-1", kEnginePage, false},
        {"window:title", "main", "http://localhost:9/", false},
        // Built-in commands outside the default sets, and the components'.
        {"window:set_title", "main", kGatePage, false},
        {"app:exit", "main", kGatePage, false},
        {"dialog:message", "main", kGatePage, false},
        {"updater:check", "main", kGatePage, false},
        {"window-state:save_state", "main", kGatePage, false},
        // Names as written, with case; unknown names.
        {"Window:title", "main", kGatePage, false},
        {"window:Title", "main", kGatePage, false},
        {"OPEN_APP", "main", kGatePage, false},
        {"window_title", "main", kGatePage, false},
        {"x", "main", kGatePage, false},
    };
    const AccessConfig access = config::command_access();
    for (const auto& [command, window, page, allowed] : cases) {
        // The label is given twice, as that of the window and that of the web view, since the
        // shell's windows each hold one web view of the same name.
        const auto checked = check_call(access, command, window, window, classify_page(page, kLocalOrigin));
        EXPECT_EQ(checked.ok(), allowed) << command << " from window \"" << window << "\" on " << page;
        if (checked) {
            // A grant by the table names at least one rule. An empty list has a meaning of its
            // own: the command was let through without being judged.
            EXPECT_FALSE(checked->empty()) << command;
        } else {
            // The refusal is made from the command alone, so the page is not told whether the
            // name, the window or the origin was at fault.
            EXPECT_EQ(checked.error(), not_allowed_text(command));
        }
    }
}

TEST(CommandAccess, TheCheckAnswersTheRulesThatMatch) {
    const AccessConfig access = config::command_access();
    // Both rules of pick_folder name job-*, but just the remote one fits the engine page's origin,
    // so one rule comes back and not two. For the gate page below it is the other way round.
    const auto engine = check_call(access, "pick_folder", "job-3", "job-3", classify_page(kEnginePage, kLocalOrigin));
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->size(), 1u);
    EXPECT_EQ(describe(*engine->front()), "remote http://127.0.0.1:* job-*,main");
    const auto gate = check_call(access, "pick_folder", "main", "main", classify_page(kGatePage, kLocalOrigin));
    ASSERT_TRUE(gate);
    ASSERT_EQ(gate->size(), 1u);
    EXPECT_EQ(describe(*gate->front()), "local job-*,main");
}

TEST(CommandAccess, AWebviewPatternGrantsWhateverTheWindow) {
    AccessConfig access;
    access.allowed["pick_folder"] = {AccessRule{
        .context = AccessRule::Context::Local, .origin = nullptr, .windows = {"main"}, .webviews = {"panel-*"}}};
    const PageOrigin gate = classify_page(kGatePage, kLocalOrigin);
    // Window and web view patterns are alternatives. The first call passes on panel-2 although
    // job-1 is not listed, the second passes on main although the web view is not, and the third
    // has neither.
    EXPECT_TRUE(check_call(access, "pick_folder", "job-1", "panel-2", gate));
    EXPECT_TRUE(check_call(access, "pick_folder", "main", "other", gate));
    EXPECT_FALSE(check_call(access, "pick_folder", "job-1", "other", gate));
}

TEST(CommandAccess, ADeniedRuleRefusesWhatAnAllowedOneGrants) {
    AccessConfig access = config::command_access();
    // The denial covers local pages in job windows and no more. The gate page in job-1 is refused
    // although an allowed rule still grants it, while the gate page in main and the engine page in
    // job-1 fall outside the denial and pass.
    access.denied["pick_folder"] = {
        AccessRule{.context = AccessRule::Context::Local, .origin = nullptr, .windows = {"job-*"}, .webviews = {}}};
    const PageOrigin gate = classify_page(kGatePage, kLocalOrigin);
    const PageOrigin engine = classify_page(kEnginePage, kLocalOrigin);
    EXPECT_FALSE(check_call(access, "pick_folder", "job-1", "job-1", gate));
    EXPECT_TRUE(check_call(access, "pick_folder", "main", "main", gate));
    EXPECT_TRUE(check_call(access, "pick_folder", "job-1", "job-1", engine));
}

TEST(CommandAccess, WithoutAnApplicationManifestOnlyTheShellsCommandsAreJudged) {
    AccessConfig access = config::command_access();
    access.app_manifest = false;
    const PageOrigin engine = classify_page(kEnginePage, kLocalOrigin);
    // The table grants open_app to main on a local page, so this call would be refused on both
    // counts if it were judged. Here it passes, and the empty list shows that no rule was behind
    // it.
    const auto program = check_call(access, "open_app", "job-1", "job-1", engine);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->empty());
    // Even a name that is in no table passes, so a grant in this mode does not mean that the
    // command exists.
    EXPECT_TRUE(check_call(access, "no_such_command", "main", "main", engine));
    EXPECT_FALSE(check_call(access, "window:title", "main", "main", engine));
}

TEST(CommandAccess, ARefusedCallRunsNoHandlerLogsNothingAndSaysSo) {
    Context context;
    context.access = config::command_access();
    // Atomic, because the handler may run on another thread than the one that reads the count.
    std::atomic<int> handled{0};
    AppSettings settings;
    // Answers the call itself and returns nothing, so there is no call left over for others to
    // handle.
    settings.commands = [&](App&, PageCall call) -> std::optional<PageCall> {
        ++handled;
        call.reply.resolve(nullptr);
        return std::nullopt;
    };
    testing::TestApp app(std::move(context), std::move(settings));
    const auto main = app.add_window("main", kEnginePage);
    app.add_window("job-1", kEnginePage);
    // Taken once the app and its windows are up, so that log lines from the start do not count
    // against the refused calls.
    const std::size_t mark = quorvel::testing::log_capture().mark();

    struct Case {
        const char* window;
        const char* page;
        const char* command;
    };
    // The list mixes the ways to be refused: wrong origin, a command outside the table, a name in
    // the wrong case and an unknown name.
    const Case refused[] = {
        {"main", kEnginePage, "open_app"},
        {"main", kEnginePage, "update_check"},
        {"job-1", kEnginePage, "update_install"},
        {"main", kEnginePage, "window:title"},
        {"main", kEnginePage, "window:internal_toggle_maximize"},
        {"job-1", kEnginePage, "event:emit"},
        {"main", kGatePage, "dialog:message"},
        {"main", kGatePage, "Window:internal_toggle_maximize"},
        {"main", kGatePage, "no_such_command"},
    };
    for (const auto& [window, page, command] : refused) {
        // The page is passed with each call, so main can be asked as the gate page although it was
        // opened on the engine page.
        auto reply = app.inject_call(window, page, command, nlohmann::json::object());
        ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
        // The text is spelled out here instead of taken from not_allowed_text, which fixes the
        // wording that pages receive.
        EXPECT_EQ(reply.get(), (testing::TestReply{false, std::string("Command ") + command + " not allowed by ACL"}));
    }
    EXPECT_EQ(handled, 0);
    // Had one of the refused toggles been carried out, main would be maximized now.
    EXPECT_FALSE(app.main_thread().call([&] { return main->facts()->maximized; }).value());
    EXPECT_TRUE(main->record().scripts.empty());
    EXPECT_TRUE(quorvel::testing::log_capture().since(mark).empty());

    // A granted call through the same app shows that the handler is connected; without it, the
    // count of zero above would prove nothing.
    auto granted = app.inject_call("main", kEnginePage, "take_pending_open");
    ASSERT_EQ(granted.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(granted.get(), (testing::TestReply{true, nullptr}));
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace quorvel::platform

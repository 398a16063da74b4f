// The stand-in engine's HTTP interface, which the end-to-end tests and
// people running the shell rely on.

#include <gtest/gtest.h>

#include "engine/engine_client.hpp"
#include "engine/engine_launch.hpp"
#include "support/engine_test_support.hpp"

namespace quorvel::engine {
namespace {

using namespace quorvel::testing;

TEST(StandInEngine, ServesTheSessionAndRecordsWhatTheShellSends) {
    log_capture();
    ScratchDir scratch;
    ScopedEnv env;
    env.set("QUORVEL_ENGINE", stand_in_path().string());
    // Settings from the environment of the test run must not redirect the report or replace the
    // announcement that base_url is read from.
    env.unset("STANDIN_REPORT");
    env.unset("STANDIN_ANNOUNCE_TEXT");
    runtime::Runtime rt(1, 1);
    auto handle = start_engine(rt, scratch.path(), std::nullopt);
    ASSERT_TRUE(handle) << handle.error();
    auto client = engine_client(handle->token);
    auto stranger = engine_client("not-the-token");
    const std::string base = handle->base_url;

    auto health = stranger.get(base + "api/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 401);
    EXPECT_EQ(nlohmann::json::parse(health->body), nlohmann::json({{"ok", false}}));

    auto page = client.get(base + "__quorvel/session?t=" + handle->token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>Brevitrace engine</title>"), std::string::npos);
    EXPECT_NE(page->body.find("window.__btMenu = function (command, arg)"), std::string::npos);
    // This client sends the right token in its header, so the refusal shows that the page goes by
    // t in the query.
    auto wrong_page = client.get(base + "__quorvel/session?t=wrong");
    ASSERT_TRUE(wrong_page);
    EXPECT_EQ(wrong_page->status, 403);

    auto idle = client.get(base + "__test/next-command");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->body, "null");

    auto events = client.get(base + "__test/events");
    ASSERT_TRUE(events);
    const auto recorded = nlohmann::json::parse(events->body);
    ASSERT_GE(recorded.size(), 3u);
    // A copy, because t differs from run to run: its type is checked, then it is removed so that
    // the rest can be compared as a whole.
    nlohmann::json first = recorded[0];
    EXPECT_TRUE(first.at("t").is_number());
    first.erase("t");
    EXPECT_EQ(first, nlohmann::json({{"kind", "request"},
                                     {"method", "GET"},
                                     {"path", "/api/health"},
                                     {"query", nlohmann::json::object()},
                                     {"headers", {{"x-quorvel-token", "not-the-token"}}}}));
    EXPECT_EQ(recorded[1]["path"], "/__quorvel/session");
    EXPECT_EQ(recorded[1]["query"], nlohmann::json({{"t", handle->token}}));
    EXPECT_EQ(recorded[1]["headers"]["x-quorvel-token"], handle->token);

    handle->stdin_pipe.reset();
    EXPECT_TRUE(reap(handle->child.pid));
}

}  // namespace
}  // namespace quorvel::engine

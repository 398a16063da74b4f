/*
 * Covers both directions of the bridge between page and native code, purely as text. An incoming
 * message is parsed into an id and a call, and the id can survive without the call so that a
 * malformed request can still be answered. An answer goes out as a script calling a page function
 * with the document, the call number and a string that itself holds JSON, which is why the tests
 * parse that last argument a second time.
 */
#include "platform/page_api/page_api.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quorvel::platform {
namespace {

using nlohmann::json;

TEST(ParseBridgeMessage, ReadsTheCallTheBridgePosts) {
    const auto parsed = parse_bridge_message(
        R"({"command":"pick_folder","args":{"title":"Open"},"url":"quorvel://localhost/index.html",)"
        R"("call":7,"document":"0a1b2c3d"})");
    ASSERT_TRUE(parsed.id);
    EXPECT_EQ(parsed.id->document, "0a1b2c3d");
    EXPECT_EQ(parsed.id->call, 7u);
    ASSERT_TRUE(parsed.call);
    EXPECT_EQ(parsed.call->command, "pick_folder");
    EXPECT_EQ(parsed.call->args, json({{"title", "Open"}}));
    EXPECT_EQ(parsed.call->url, "quorvel://localhost/index.html");

    // Leaving out args is allowed: the call is still well formed and carries a JSON null.
    const auto bare = parse_bridge_message(R"({"command":"open_app","url":"u","call":1,"document":"d"})");
    ASSERT_TRUE(bare.call);
    EXPECT_TRUE(bare.call->args.is_null());
}

TEST(ParseBridgeMessage, KeepsTheIdOfACallItCannotRead) {
    struct Case {
        const char* text;
        bool has_id;
    };
    const Case cases[] = {
        // No way to answer: nothing comes back.
        {"not json", false},
        {R"(["open_app"])", false},
        {R"({"command":"open_app","url":"u","document":"d"})", false},
        {R"({"command":"open_app","url":"u","call":-1,"document":"d"})", false},
        {R"({"command":"open_app","url":"u","call":"1","document":"d"})", false},
        {R"({"command":"open_app","url":"u","call":1,"document":5})", false},
        // Answerable, but no well-formed call.
        {R"({"url":"u","call":1,"document":"d"})", true},
        {R"({"command":5,"url":"u","call":1,"document":"d"})", true},
        {R"({"command":"open_app","call":1,"document":"d"})", true},
    };
    for (const auto& [text, has_id] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = parse_bridge_message(text);
        EXPECT_EQ(parsed.id.has_value(), has_id);
        EXPECT_FALSE(parsed.call);
    }
}

// The three arguments of an answer script, read back as JSON.
json answer_arguments(const std::string& script) {
    // Cuts out the text between the opening "?.(" and the final ");", whose two characters are the
    // 2 subtracted below. In brackets, "d1", 7, "{}" becomes a JSON array of three elements.
    const std::string call = "?.(";
    const auto open = script.find(call);
    EXPECT_NE(open, std::string::npos) << script;
    EXPECT_TRUE(script.ends_with(");")) << script;
    const auto inner = script.substr(open + call.size(), script.size() - open - call.size() - 2);
    return json::parse("[" + inner + "]");
}

TEST(BridgeAnswerScript, NamesTheCallAndCarriesTheAnswerAsText) {
    EXPECT_EQ(bridge_answer_script({"d1", 7}, true, json("x")),
              R"js(window["__quorvelAnswer"]?.("d1", 7, "{\"ok\":true,\"value\":\"x\"}");)js");
}

TEST(BridgeAnswerScript, EmbedsAnyTextAsAsciiStringLiterals) {
    // Quotes, a closing script tag, line and paragraph separators, a
    // backslash, a control character, a character outside the BMP.
    const std::string awkward = "\"</script>\u2028\u2029\\\n\x01 \U0001F600";
    const std::string script = bridge_answer_script({awkward, 9}, false, json{{"text", awkward}});
    // Both bounds are needed because char may be signed: a byte from 0x80 up is then negative and
    // fails the first, otherwise it fails the second.
    EXPECT_TRUE(std::all_of(script.begin(), script.end(), [](char c) {
        return c >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
    })) << script;

    const json arguments = answer_arguments(script);
    // Parsing undoes the escapes, so equality shows that the text survived and was not merely
    // stripped to ASCII.
    EXPECT_EQ(arguments[0], awkward);
    EXPECT_EQ(arguments[1], 9);
    EXPECT_EQ(json::parse(arguments[2].get<std::string>()), json({{"ok", false}, {"value", {{"text", awkward}}}}));
}

TEST(BridgeAnswerScript, ReplacesInvalidUtf8) {
    // The literal is split so that the b is not read as another hex digit of the \xff escape. The
    // lone invalid byte should come back as one U+FFFD, with its neighbours kept.
    const json arguments = answer_arguments(bridge_answer_script({"d", 1}, true,
                                                                 json("a\xff"
                                                                      "b")));
    EXPECT_EQ(json::parse(arguments[2].get<std::string>())["value"],
              "a\uFFFD"
              "b");
}

}  // namespace
}  // namespace quorvel::platform

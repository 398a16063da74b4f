/*
 * Checks how an asset's key and script hashes become what a response needs: a content type, a yes
 * or no on being a page, and the policy text. The functions take plain strings, so no store or
 * window is set up.
 */
#include "platform/packaged/packaged_page.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(LocalPages, ContentTypeFollowsTheExtension) {
    struct Case {
        const char* key;
        const char* content_type;
    };
    const Case cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/gate.js", "text/javascript; charset=utf-8"},
        {"/gate.css", "text/css; charset=utf-8"},
        {"/fonts/ibm-plex-mono-latin-400-normal.woff2", "font/woff2"},
        {"/fonts/OFL-IBMPlexMono.txt", "text/plain; charset=utf-8"},
        // Only the last extension counts, with case.
        {"/archive.html.gz", "application/octet-stream"},
        {"/INDEX.HTML", "application/octet-stream"},
        {"/html", "application/octet-stream"},
        {"/", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(content_type_for(c.key), c.content_type) << c.key;
}

TEST(LocalPages, OnlyHtmlFilesArePages) {
    EXPECT_TRUE(is_html_page("/index.html"));
    EXPECT_TRUE(is_html_page("/nested/page.html"));
    EXPECT_FALSE(is_html_page("/gate.js"));
    EXPECT_FALSE(is_html_page("/index.htm"));
}

TEST(LocalPages, PolicyGainsAScriptRuleWithSelfAndTheHashes) {
    const std::string configured = "default-src 'self'; img-src 'self' data:";
    const std::string hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
    // The configured policy stays unchanged in front and the rule is joined with "; ". Repeated
    // hashes are kept, an empty list still leaves 'self', and an empty configured policy adds no
    // separator.
    EXPECT_EQ(page_policy(configured, {hash}), configured + "; script-src 'self' " + hash);
    EXPECT_EQ(page_policy(configured, {hash, hash}), configured + "; script-src 'self' " + hash + " " + hash);
    EXPECT_EQ(page_policy(configured, {}), configured + "; script-src 'self'");
    EXPECT_EQ(page_policy("", {hash}), "script-src 'self' " + hash);
}

}  // namespace
}  // namespace quorvel::platform

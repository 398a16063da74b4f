#include "platform/text/url.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(ParseUrl, SplitsAnAddressIntoItsParts) {
    struct Case {
        const char* text;
        Url expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5173/a/b?x=1&y=2#top", {"http", "", "", "127.0.0.1", "5173", "/a/b", "x=1&y=2", "top"}},
        {"https://user:secret@Example.org/", {"https", "user", "secret", "Example.org", "", "/", "", ""}},
        // The default port reads as none; IPv4 shorthand is normalised.
        {"HTTP://127.1:80", {"http", "", "", "127.0.0.1", "", "/", "", ""}},
        {"http://0x7f.0.0.1:8/", {"http", "", "", "127.0.0.1", "8", "/", "", ""}},
        // Any scheme parses, without a default port.
        {"quorvel://localhost/index.html", {"quorvel", "", "", "localhost", "", "/index.html", "", ""}},
        {"http://[::1]:9/", {"http", "", "", "[::1]", "9", "/", "", ""}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const Result<Url> url = parse_url(text);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->scheme, expected.scheme);
        EXPECT_EQ(url->user, expected.user);
        EXPECT_EQ(url->password, expected.password);
        EXPECT_EQ(url->host, expected.host);
        EXPECT_EQ(url->port, expected.port);
        EXPECT_EQ(url->path, expected.path);
        EXPECT_EQ(url->query, expected.query);
        EXPECT_EQ(url->fragment, expected.fragment);
    }
}

TEST(ParseUrl, RefusesWhatIsNoAbsoluteAddressWithTheParsersText) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "Bad scheme"},
        {"index.html", "Bad scheme"},
        {"http://127.0.0.1:99999/", "Port number was not a decimal number between 0 and 65535"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const Result<Url> url = parse_url(text);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error(), error);
    }
}

}  // namespace
}  // namespace quorvel::platform

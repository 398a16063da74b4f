// Semantic versions: what parses, what does not, and the text form.

#include <gtest/gtest.h>

#include "platform/context/context.hpp"

namespace {

using quorvel::platform::compare_precedence;
using quorvel::platform::SemVer;

// Every text must survive the round trip unchanged. Pre-release and build parts are therefore kept
// as text: the build `001` keeps its zeros, and hyphens inside `x-y-z.--` don't start a new part,
// since only the first one separates.
TEST(SemVer, ParsesAndPrintsBack) {
    const struct {
        const char* text;
        SemVer version;
    } cases[] = {
        {"0.3.0", {0, 3, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
        {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
        {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
        {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
        {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
        {"1.0.0+001", {1, 0, 0, "", "001"}},
        {"1.0.0-rc.1+build.1-2", {1, 0, 0, "rc.1", "build.1-2"}},
    };
    for (const auto& c : cases) {
        auto parsed = SemVer::parse(c.text);
        // The result is dereferenced below, so a failed parse has to end the test here, with its
        // error shown.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.version) << c.text;
        EXPECT_EQ(parsed->to_string(), c.text);
    }
}

// Leading zeros are refused in the three numbers and in a numeric pre-release part, so `1.2.3-01`
// fails although the build `001` is accepted above. Surrounding spaces aren't trimmed, empty parts
// as in `a..b` are errors, and a number of twenty nines, too large for 64 bits, is rejected rather
// than wrapped.
TEST(SemVer, RejectsWhatTheRulesForbid) {
    for (const char* text : {"",           "1",         "1.2",        "1.2.3.4",        "01.2.3",
                             "1.02.3",     "1.2.03",    "v1.2.3",     " 1.2.3",         "1.2.3 ",
                             "1.2.-3",     "1..3",      "1.2.3-",     "1.2.3+",         "1.2.3-01",
                             "1.2.3-a..b", "1.2.3-a_b", "1.2.3+a..b", "1.2.3+\xc3\xa9", "99999999999999999999.0.0"}) {
        auto parsed = SemVer::parse(text);
        ASSERT_FALSE(parsed) << '"' << text << '"';
        // The message quotes the input exactly as given, so an empty text shows as a pair of
        // quotes with nothing between them.
        EXPECT_EQ(parsed.error(), "invalid semantic version \"" + std::string(text) + "\"");
    }
}

TEST(SemVer, OrdersByPrecedence) {
    // Each version comes before the next; build metadata does not count.
    const char* ascending[] = {"0.2.9",
                               "0.3.0-rc.1",
                               "0.3.0",
                               "0.3.1",
                               "0.10.0",
                               "1.0.0-0",
                               "1.0.0-2",
                               "1.0.0-10",
                               "1.0.0-alpha",
                               "1.0.0-alpha.1",
                               "1.0.0-alpha.beta",
                               "1.0.0-beta",
                               "1.0.0-beta.2",
                               "1.0.0-beta.11",
                               "1.0.0-rc.1",
                               "1.0.0",
                               "2.0.0",
                               "10.0.0"};
    // Comparing neighbours in both directions also catches a comparison whose sign doesn't flip.
    // Numeric parts compare as numbers, so `beta.2` precedes `beta.11`, and they come before
    // words, so `alpha.1` precedes `alpha.beta`. A version without a pre-release follows all of
    // its pre-releases.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const SemVer lower = SemVer::parse(ascending[i]).value();
        const SemVer higher = SemVer::parse(ascending[i + 1]).value();
        EXPECT_LT(compare_precedence(lower, higher), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(compare_precedence(higher, lower), 0) << ascending[i + 1] << " > " << ascending[i];
    }
    // Zero means equal rank, not equal text: these two differ in their build part.
    EXPECT_EQ(compare_precedence(SemVer::parse("1.2.3+a").value(), SemVer::parse("1.2.3+b").value()), 0);
    EXPECT_EQ(compare_precedence(SemVer::parse("1.2.3-x.1").value(), SemVer::parse("1.2.3-x.1").value()), 0);
}

}  // namespace

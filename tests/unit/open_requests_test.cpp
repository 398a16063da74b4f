#include "menu/open_requests.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::menu {
namespace {

struct SuffixCase {
    const char* name;
    std::string path;
    bool job_file;
};

class JobFileSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(JobFileSuffix, IsTestedOnTheFullyLowerCasedPath) {
    EXPECT_EQ(is_job_file_path(GetParam().path), GetParam().job_file) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Cases, JobFileSuffix,
                         ::testing::Values(SuffixCase{"Plain", "/home/ana/Bracket.brevitrace", true},
                                           SuffixCase{"Capitals", "/home/ana/Bracket.BREVITRACE", true},
                                           SuffixCase{"MixedCase", "/home/ana/Bracket.BreViTrAce", true},
                                           SuffixCase{"Relative", "jobs/Bracket.brevitrace", true},
                                           SuffixCase{"ExtensionAlone", ".brevitrace", true},
                                           SuffixCase{"ExtensionAloneInCapitals", ".BREVITRACE", true},
                                           SuffixCase{"JobFileExtensionLast", "/a/b.step.brevitrace", true},
                                           SuffixCase{"FurtherExtension", "/a/b.brevitrace.bak", false},
                                           SuffixCase{"TrailingSlash", "/a/b.brevitrace/", false},
                                           SuffixCase{"TrailingBlank", "/a/b.brevitrace ", false},
                                           SuffixCase{"NoFullStop", "/a/brevitrace", false},
                                           SuffixCase{"Empty", "", false},
                                           SuffixCase{"QuotesBackslashesLineBreaks", "/a/\"q\"\\b\nc.brevitrace", true},
                                           // Lower-casing İ gives two code points; what follows still matches.
                                           SuffixCase{"DottedCapitalIBefore", "/a/\xC4\xB0stanbul.BREVITRACE", true},
                                           // ... but İ in the extension becomes i and a combining dot, not i.
                                           SuffixCase{"DottedCapitalIInside", "/a/b.BREV\xC4\xB0TRACE", false},
                                           // Ⱥ and Ⱦ grow from two bytes to three when lower-cased.
                                           SuffixCase{"GrowingLettersBefore", "/a/\xC8\xBA\xC8\xBE.BREVITRACE", true},
                                           // Greek capital beta lower-cases to beta, not to b.
                                           SuffixCase{"LookAlikeLetter", "/a/b.\xCE\x92REVITRACE", false},
                                           SuffixCase{"NonUtf8Before", "/a/\xFF\xFE.brevitrace", true},
                                           SuffixCase{"NonUtf8Inside", "/a/b.brevitrac\xC3", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    std::string address;
    std::optional<std::string> path;
};

class AddressToPath : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressToPath, NamesTheLocalFileOrNothing) {
    EXPECT_EQ(path_of_address(GetParam().address), GetParam().path) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressToPath,
    ::testing::Values(
        AddressCase{"FileAddress", "file:///Users/a/Job.brevitrace", "/Users/a/Job.brevitrace"},
        AddressCase{"PercentEncodedBlank", "file:///Users/a/My%20Job.brevitrace", "/Users/a/My Job.brevitrace"},
        AddressCase{"Localhost", "file://localhost/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"LocalhostInCapitals", "file://LOCALHOST/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"SingleSlash", "file:/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"OtherHost", "file://elsewhere/tmp/a.brevitrace", std::nullopt},
        AddressCase{"IpAddressHost", "file://127.0.0.1/tmp/a.brevitrace", std::nullopt},
        AddressCase{"OtherSchemeWithoutHost", "job:/tmp/a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"NotHierarchical", "mailto:x", std::nullopt},
        AddressCase{"OpaquePath", "job:a.brevitrace", std::nullopt},
        AddressCase{"NoScheme", "/tmp/a.brevitrace", std::nullopt}, AddressCase{"Empty", "", std::nullopt},
        AddressCase{"HostWithoutPath", "file://localhost", std::nullopt},
        AddressCase{"QueryAndFragmentLeftOut", "file:///tmp/a.brevitrace?x=1#top", "/tmp/a.brevitrace"},
        AddressCase{"EscapedSlashInASegment", "file:///tmp/a%2Fb.brevitrace", "/tmp/a/b.brevitrace"},
        AddressCase{"EscapedUtf8", "file:///tmp/%C3%A9t%C3%A9.brevitrace", "/tmp/\xC3\xA9t\xC3\xA9.brevitrace"},
        AddressCase{"EscapesThatAreNotUtf8", "file:///tmp/%FF%C3.brevitrace",
                    "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.brevitrace"},
        AddressCase{"BrokenEscapeKept", "file:///tmp/100%25%zz.brevitrace", "/tmp/100%%zz.brevitrace"},
        AddressCase{"DotSegments", "file:///tmp/./x/../a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"BackslashSeparates", "file:///tmp\\a.brevitrace", "/tmp/a.brevitrace"},
        AddressCase{"Root", "file:///", "/"}, AddressCase{"DriveLetter", "file:///C:", "/C:/"},
        AddressCase{"DriveLetterWithBar", "file:///tmp/C|", "/tmp/C|/"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::menu

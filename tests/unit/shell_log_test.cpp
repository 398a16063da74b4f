/*
 * Checks the path of a log record from time stamp to line on disk, and the repair of text that is
 * not valid UTF-8. The stamp, line format and UTF-8 tests compare plain function results with
 * tables. The logger tests use real files: `scratch_file` supplies a path with no leftovers,
 * `open_shell_log` opens it, `ShellLogger` writes to it and `read_file` reads the bytes back.
 * Clearing the path first matters because the log appends, so old content would shift the expected
 * lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/shell_logger.hpp"
#include "platform/log/rfc3339.hpp"
#include "platform/text/utf8.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line feeds as they were written. A file that can't be opened reads as empty
// text.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path scratch_file(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("quorvel-log-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / name;
    // This also removes an empty folder, such as the one the folder test leaves at its path.
    fs::remove(path);
    return path;
}

// Zeros are dropped only from the right: 250,000,000 ns prints as `.25`, while 1 ns keeps its
// eight leading zeros. With no nanoseconds the dot goes too.
TEST(Rfc3339, FractionIsNanosecondsWithoutTrailingZeros) {
    struct Case {
        long nanoseconds;
        const char* expected;
    };
    const Case cases[] = {
        {250'000'000, "2026-12-18T11:36:44.25Z"},
        {1, "2026-12-18T11:36:44.000000001Z"},
        {0, "2026-12-18T11:36:44Z"},
        {123'456'789, "2026-12-18T11:36:44.123456789Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log::rfc3339_utc({1'797'593'804, c.nanoseconds}), c.expected) << c.nanoseconds;
    }
}

// The two accepted values are the first and last seconds that a four-digit year can express. One
// second beyond either end gives an empty stamp instead of a malformed one.
TEST(Rfc3339, YearsOutsideFourDigitsGiveAnEmptyStamp) {
    EXPECT_EQ(log::rfc3339_utc({253'402'300'800, 0}), "");  // 10000-01-01
    EXPECT_EQ(log::rfc3339_utc({253'402'300'799, 0}), "9999-12-31T23:59:59Z");
    EXPECT_EQ(log::rfc3339_utc({-62'167'219'200, 0}), "0000-01-01T00:00:00Z");
    EXPECT_EQ(log::rfc3339_utc({-62'167'219'201, 0}), "");
}

TEST(ShellLogger, WritesOneLinePerAcceptedRecordAndAppends) {
    const fs::path path = scratch_file("shell.log");
    { std::ofstream(path) << "earlier run\n"; }
    auto file = open_shell_log(path);
    ASSERT_TRUE(file) << file.error();
    ShellLogger logger(std::move(file).value());

    for (log::Level level :
         {log::Level::Error, log::Level::Warn, log::Level::Info, log::Level::Debug, log::Level::Trace}) {
        logger.write(log::Record{{level, log::kLib}, "message"});
    }
    // The line feed inside this message is written as it is, so one record fills two lines of the
    // file.
    logger.write(log::Record{{log::Level::Info, log::kEngine}, "two\nlines"});
    EXPECT_FALSE(logger.enabled({log::Level::Debug, log::kLib}));
    EXPECT_FALSE(logger.enabled({log::Level::Trace, log::kLib}));
    EXPECT_TRUE(logger.enabled({log::Level::Info, log::kLib}));

    // The logger is still alive here, so this read works only if every write has reached the file
    // by the time it returns.
    std::istringstream lines(read_file(path));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "earlier run");
    for (const char* word : {"ERROR", "WARN", "INFO"}) {
        ASSERT_TRUE(std::getline(lines, line));
        const std::string tail = std::string(" ") + word + " message";
        // Guards the unsigned subtractions below, which would wrap around on a line shorter than
        // the tail.
        ASSERT_GT(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
        // The time of writing can't be known, so only the stamp's shape is tested: the hyphen
        // after a four-digit year, and the `Z` just before the tail.
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[line.size() - tail.size() - 1], 'Z');
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_NE(line.find(" INFO two"), std::string::npos);
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "lines");  // a message's own line feed starts a line without a stamp
    // Nothing may follow, which also shows that the debug and trace records were dropped.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(ShellLogger, LineFormat) {
    EXPECT_EQ(format_log_line("2026-01-02T03:04:05Z", log::Level::Warn, "w"), "2026-01-02T03:04:05Z WARN w\n");
    // The separating space stays even when the stamp is empty.
    EXPECT_EQ(format_log_line("", log::Level::Info, "no clock"), " INFO no clock\n");
}

TEST(ShellLogger, CannotOpenAFolder) {
    const fs::path path = scratch_file("folder.log");
    fs::create_directories(path);
    EXPECT_FALSE(open_shell_log(path));
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // Some literals are split because a hex escape swallows every hex digit after it: `\xFF`
    // followed directly by `b` would be read as a single escape.
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated: one replacement
        {"\xE2\x41",
         "\xEF\xBF\xBD"
         "A"},                                                     // the bad lead alone
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::to_utf8_lossy(c.in), c.out);
        // Text is valid exactly when the repair leaves it unchanged, so the table needs no
        // separate column for validity.
        EXPECT_EQ(platform::is_valid_utf8(c.in), c.in == c.out);
    }
}

}  // namespace
}  // namespace quorvel

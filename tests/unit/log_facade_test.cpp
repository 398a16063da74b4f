#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/log.hpp"

namespace quorvel::log {
namespace {

struct Recording : Sink {
    std::vector<std::string>* lines;
    explicit Recording(std::vector<std::string>* out) : lines(out) {}
    bool enabled(const Metadata&) const override { return true; }
    void write(const Record& record) override { lines->emplace_back(record.message); }
    void flush() override {}
};

// The facade is process-wide, so one test walks through its states in order.
TEST(LogFacade, NothingPassesBeforeTheLevelIsSetAndLowLevelsAreNeverFormatted) {
    std::vector<std::string> lines;
    int formatted = 0;
    auto message = [&] {
        ++formatted;
        return std::string("made");
    };

    info(kLib, message);  // no sink yet
    ASSERT_TRUE(set_sink(std::make_unique<Recording>(&lines)));
    info(kLib, message);  // a sink, but the level is still off
    EXPECT_EQ(formatted, 0);

    set_max_level(Level::Info);
    info(kLib, message);
    warn(kLib, "plain text");
    debug(kLib, message);
    trace(kLib, message);
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"made", "plain text"}));

    EXPECT_FALSE(set_sink(std::make_unique<Recording>(&lines)));  // the first sink stays
}

}  // namespace
}  // namespace quorvel::log

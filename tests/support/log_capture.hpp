#pragma once

// A log sink that keeps records in memory, installed as the process's one
// sink by the first test that asks for it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.hpp"

namespace quorvel::testing {

using namespace std::chrono_literals;

struct LoggedLine {
    log::Level level;
    std::string target;
    std::string message;
};

// The process's one sink for the engine tests. Records stay for the whole
// binary; tests look at what came after their own mark.
class LogCapture final : public log::Sink {
public:
    bool enabled(const log::Metadata& metadata) const override { return metadata.level <= log::Level::Info; }
    void write(const log::Record& record) override {
        {
            std::lock_guard guard(lock_);
            lines_.push_back({record.metadata.level, std::string(record.metadata.target), std::string(record.message)});
        }
        added_.notify_all();
    }
    void flush() override {}

    std::size_t mark() const {
        std::lock_guard guard(lock_);
        return lines_.size();
    }

    std::vector<LoggedLine> since(std::size_t mark) const {
        std::lock_guard guard(lock_);
        return {lines_.begin() + static_cast<std::ptrdiff_t>(mark), lines_.end()};
    }

    // Waits for a record after `mark` with exactly this target and message.
    bool wait_for(std::size_t mark, std::string_view target, std::string_view message,
                  std::chrono::milliseconds limit = 10s) const {
        std::unique_lock guard(lock_);
        return added_.wait_for(guard, limit, [&] {
            for (std::size_t i = mark; i < lines_.size(); ++i) {
                if (lines_[i].target == target && lines_[i].message == message) return true;
            }
            return false;
        });
    }

    bool has(std::size_t mark, std::string_view target, std::string_view message) const {
        return wait_for(mark, target, message, 0ms);
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable added_;
    std::vector<LoggedLine> lines_;
};

inline LogCapture& log_capture() {
    static LogCapture* capture = [] {
        auto sink = std::make_unique<LogCapture>();
        LogCapture* raw = sink.get();
        log::set_sink(std::move(sink));
        log::set_max_level(log::Level::Info);
        return raw;
    }();
    return *capture;
}

}  // namespace quorvel::testing

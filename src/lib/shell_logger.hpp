#pragma once

// The process's one log sink: "shell.log", one line per record at INFO or
// more severe, written straight to the file under a lock.

#include <filesystem>
#include <mutex>

#include "platform/log/log.hpp"
#include "platform/os/fd.hpp"
#include "platform/result.hpp"

namespace quorvel {

class ShellLogger final : public log::Sink {
public:
    explicit ShellLogger(platform::UniqueFd file) : file_(std::move(file)) {}

    bool enabled(const log::Metadata& metadata) const override;
    void write(const log::Record& record) override;
    void flush() override {}

private:
    std::mutex lock_;
    platform::UniqueFd file_;
};

// Opens `path` for appending, creating it when missing; never truncates.
platform::Result<platform::UniqueFd> open_shell_log(const std::filesystem::path& path);

// The text of one line: stamp, level word, message, line feed.
std::string format_log_line(const std::string& stamp, log::Level level, std::string_view message);

}  // namespace quorvel

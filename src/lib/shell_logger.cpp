/*
 * Formats log records as single lines of text and appends them to an open file. Records pass a
 * level filter, are stamped in UTC and formatted, and only then written under the lock.
 */
#include "lib/shell_logger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/rfc3339.hpp"

namespace quorvel {
namespace {

std::string_view level_word(log::Level level) {
    switch (level) {
        case log::Level::Error:
            return "ERROR";
        case log::Level::Warn:
            return "WARN";
        case log::Level::Info:
            return "INFO";
        case log::Level::Debug:
            return "DEBUG";
        case log::Level::Trace:
            return "TRACE";
        case log::Level::Off:
            break;
    }
    // Reached for Off, which the filter in write turns away beforehand.
    return "";
}

// Names the levels one by one, so the result does not depend on how the enumeration orders them.
bool accepted(log::Level level) {
    return level == log::Level::Error || level == log::Level::Warn || level == log::Level::Info;
}

// Writes all of `bytes`; false when the file refuses them.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data: if 60 of 100 bytes were written, the next round
        // sends the remaining 40.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool ShellLogger::enabled(const log::Metadata& metadata) const { return accepted(metadata.level); }

void ShellLogger::write(const log::Record& record) {
    // Checked here too, so the filter holds even if a caller has not asked enabled first.
    if (!accepted(record.metadata.level)) return;
    // Stamped before the lock is taken, so lines from different threads can land slightly out of
    // time order.
    const std::string stamp = log::rfc3339_utc(log::realtime_now());
    const std::string line = format_log_line(stamp, record.metadata.level, record.message);
    std::lock_guard hold(lock_);
    // One write of the whole line: the file is in append mode, so lines of
    // this process never interleave. A failed write loses the rest silently.
    (void)write_all(file_.get(), line);
}

std::string format_log_line(const std::string& stamp, log::Level level, std::string_view message) {
    std::string line;
    // The 8 covers two spaces, the line feed and the longest level word, "ERROR", with five
    // letters.
    line.reserve(stamp.size() + message.size() + 8);
    line += stamp;
    line += ' ';
    line += level_word(level);
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

platform::Result<platform::UniqueFd> open_shell_log(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process executes; the
    // process's umask narrows the 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return platform::fail(std::strerror(errno));
    return platform::UniqueFd(fd);
}

}  // namespace quorvel

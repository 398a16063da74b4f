/*
 * Sends whole byte strings to standard output under one lock held across partial writes, so lines
 * from concurrent callers don't interleave.
 */
#include "output.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace stand_in {
namespace {
std::mutex g_output_lock;
}  // namespace

void write_out(std::string_view bytes) {
    std::lock_guard guard(g_output_lock);
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // Gives up on the remaining bytes; the caller isn't told.
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void say(std::string_view line) { write_out("stand-in: " + std::string(line) + "\n"); }

}  // namespace stand_in

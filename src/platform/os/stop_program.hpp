#pragma once

// Ends the process at once after an unrecoverable failure: the message goes
// to standard error, and no clean-up, log line or quit handshake follows.

#include <string_view>

namespace quorvel::platform {

[[noreturn]] void stop_program(std::string_view message) noexcept;

}  // namespace quorvel::platform

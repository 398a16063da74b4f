#pragma once

// RFC 3339 time stamps in UTC, as the shell log writes them.

#include <ctime>
#include <string>

namespace quorvel::log {

// "YYYY-MM-DDTHH:MM:SS", then "." and the nanoseconds without trailing zeros
// when they are not zero, then "Z". Empty for a year outside 0000-9999.
std::string rfc3339_utc(const std::timespec& time);

// The real-time clock, now.
std::timespec realtime_now() noexcept;

}  // namespace quorvel::log

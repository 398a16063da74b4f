/*
 * Turns a clock reading into the UTC time text of a log line.
 */
#include "platform/log/rfc3339.hpp"

#include <cstdio>

namespace quorvel::log {

std::string rfc3339_utc(const std::timespec& time) {
    std::tm utc{};
    if (gmtime_r(&time.tv_sec, &utc) == nullptr) return {};
    // The sum is made in long long because tm_year can lie near the top of int for a far-off time.
    const long long year = 1900LL + utc.tm_year;
    if (year < 0 || year > 9999) return {};

    char text[40];
    int length = std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", year, utc.tm_mon + 1,
                               utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string stamp(text, static_cast<std::size_t>(length));
    if (time.tv_nsec != 0) {
        length = std::snprintf(text, sizeof text, ".%09ld", time.tv_nsec);
        std::string fraction(text, static_cast<std::size_t>(length));
        // 120000000 ns prints as ".120000000" and is cut to ".12"; the non-zero check above leaves
        // a digit after the point.
        fraction.erase(fraction.find_last_not_of('0') + 1);
        stamp += fraction;
    }
    stamp += 'Z';
    return stamp;
}

std::timespec realtime_now() noexcept {
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace quorvel::log

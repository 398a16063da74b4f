/*
 * Checks UTF-8 and repairs it, both by stepping through the bytes with valid_sequence(). The check
 * stops at the first zero length, while the repair skips `bad` bytes and goes on.
 */
#include "platform/utf8.hpp"

#include <cstdint>

namespace quorvel::platform {
namespace {

// Length of the valid sequence starting at `i`, or 0 with `bad` set to how
// many bytes form the maximal invalid prefix there.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    bad = 1;
    if (lead < 0x80) return 1;
    std::size_t need;
    std::uint8_t lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // The second byte's range is narrowed to refuse overlong forms after E0 and F0, surrogates
        // after ED, and values above U+10FFFF after F4.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const std::uint8_t next = byte(i + k);
        if (next < lower || next > upper) return 0;
        lower = 0x80;
        upper = 0xBF;
        // Counts the bytes accepted so far: E2 82 41 fails at 41 with `bad` at 2, so the repair
        // writes one replacement character and keeps the 41 as "A".
        bad = k + 1;
    }
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = valid_sequence(bytes, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = valid_sequence(bytes, i, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace quorvel::platform

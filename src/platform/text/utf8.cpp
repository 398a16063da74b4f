/*
 * Checks, repairs and trims UTF-8 text. Validation and lossy conversion share one scanner that
 * measures the sequence at a position, or tells how many bytes to give up there. Trimming skips
 * that scan and decodes characters directly, so it relies on its input being valid already.
 */
#include "platform/text/utf8.hpp"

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
    // These bounds apply to the byte after the lead and are narrowed for four leads: E0 and F0
    // would otherwise allow overlong forms, ED surrogates, and F4 values above U+10FFFF.
    std::uint8_t lower = 0x80, upper = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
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
        // Counts the bytes accepted so far. For E2 82 41, 82 fits and `bad` becomes 2, then 41
        // fails: the caller skips two bytes and resumes at "A".
        bad = k + 1;
    }
    return need + 1;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80; }

// Decodes one character of valid UTF-8 starting at `text[0]`.
char32_t decode(std::string_view text, std::size_t length) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (length == 1) return lead;
    // The mask keeps the lead's payload bits. For C2 A0 it is 1F, which leaves 2; shifting by six
    // and adding 20 gives A0, the no-break space.
    char32_t c = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3F);
    return c;
}

// Judges by the lead alone, which is enough only for valid text.
std::size_t sequence_length(char lead) {
    const auto byte = static_cast<std::uint8_t>(lead);
    if (byte < 0x80) return 1;
    if (byte < 0xE0) return 2;
    if (byte < 0xF0) return 3;
    return 4;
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
            // `bad` is at least 1, so the loop moves on after each replacement.
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = sequence_length(text.front());
        if (length > text.size() || !is_white_space(decode(text, length))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // From the end, the start of the last character is found by stepping back over its
        // continuation bytes.
        std::size_t start = text.size() - 1;
        while (start > 0 && is_continuation(text[start])) --start;
        if (!is_white_space(decode(text.substr(start), text.size() - start))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace quorvel::platform

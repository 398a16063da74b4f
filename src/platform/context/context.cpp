/*
 * Parses, prints and orders semantic versions. Parsing peels the text from its end: the build part
 * first, then the pre-release, until three dotted numbers remain. Ordering leans on a rule that
 * parsing enforces, that numeric pre-release identifiers have no leading zero; a version filled in
 * by hand must keep it too, or the order comes out wrong.
 */
#include "platform/context/context.hpp"

#include <charconv>
#include <utility>

namespace quorvel::platform {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric identifier: digits without a leading zero (but "0" itself).
bool parse_number(std::string_view text, unsigned long& number) {
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
    // A number too large for unsigned long comes back as an error, so it is refused and doesn't
    // wrap.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size();
}

// Dot-separated, non-empty identifiers of ASCII letters, digits and hyphens;
// pre-release identifiers that are numeric carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    for (;;) {
        const auto dot = text.find('.');
        const auto identifier = text.substr(0, dot);
        // This also catches a dot at either end and doubled dots: "a." leaves an empty rest for
        // the next round.
        if (identifier.empty() ||
            identifier.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                std::string_view::npos)
            return false;
        // Refuses "01" but lets "0" and "01a" through, the latter because it isn't numeric.
        if (numeric_without_leading_zero && is_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')
            return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

// Pre-release identifiers one by one: numeric ones by value and below
// alphanumeric ones, those in ASCII order; a shorter list that is a prefix
// of the other comes first.
int compare_pre_release(std::string_view a, std::string_view b) {
    // For "rc.9" and "rc.10" the first round ties on "rc"; in the second, "9" is shorter than "10"
    // and comes first, where plain text order would put it last.
    for (;;) {
        const auto a_dot = a.find('.');
        const auto b_dot = b.find('.');
        const auto a_id = a.substr(0, a_dot);
        const auto b_id = b.substr(0, b_dot);
        const bool a_number = is_digits(a_id);
        const bool b_number = is_digits(b_id);
        int order = 0;
        if (a_number && b_number) {
            // Without leading zeros the longer number is the larger one.
            order = a_id.size() != b_id.size() ? (a_id.size() < b_id.size() ? -1 : 1) : a_id.compare(b_id);
        } else if (a_number != b_number) {
            order = a_number ? -1 : 1;
        } else {
            order = a_id.compare(b_id);
        }
        if (order != 0) return order < 0 ? -1 : 1;
        // All identifiers so far were equal. If both lists end here they tie; otherwise the one
        // that ends comes first, as "alpha" before "alpha.1".
        if (a_dot == std::string_view::npos || b_dot == std::string_view::npos) {
            if (a_dot == b_dot) return 0;
            return a_dot == std::string_view::npos ? -1 : 1;
        }
        a.remove_prefix(a_dot + 1);
        b.remove_prefix(b_dot + 1);
    }
}

}  // namespace

// A result of 0 is weaker than `==`: versions that differ only in their build part tie here but
// are not equal.
int compare_precedence(const SemVer& a, const SemVer& b) {
    for (const auto& [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
        if (x != y) return x < y ? -1 : 1;
    }
    // An empty pre-release marks a release, so 1.0.0 comes after 1.0.0-rc.
    if (a.pre.empty() || b.pre.empty()) {
        if (a.pre.empty() == b.pre.empty()) return 0;
        return a.pre.empty() ? 1 : -1;
    }
    return compare_pre_release(a.pre, b.pre);
}

Result<SemVer> SemVer::parse(std::string_view text) {
    const auto invalid = [&] { return fail("invalid semantic version \"" + std::string(text) + "\""); };
    SemVer version;
    std::string_view rest = text;
    // The build part must go first, since it may contain hyphens: in "1.0.0+a-b" the hyphen starts
    // no pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = rest.substr(plus + 1);
        if (!valid_identifiers(version.build, false)) return invalid();
        rest = rest.substr(0, plus);
    }
    if (const auto hyphen = rest.find('-'); hyphen != std::string_view::npos) {
        version.pre = rest.substr(hyphen + 1);
        if (!valid_identifiers(version.pre, true)) return invalid();
        rest = rest.substr(0, hyphen);
    }
    const auto first = rest.find('.');
    // Without a first dot the second search is skipped, because adding 1 to npos would wrap to 0.
    const auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    if (second == std::string_view::npos) return invalid();
    if (!parse_number(rest.substr(0, first), version.major) ||
        !parse_number(rest.substr(first + 1, second - first - 1), version.minor) ||
        !parse_number(rest.substr(second + 1), version.patch))
        return invalid();
    return version;
}

std::string SemVer::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) text += "-" + pre;
    if (!build.empty()) text += "+" + build;
    return text;
}

}  // namespace quorvel::platform

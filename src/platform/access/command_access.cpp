/*
 * Decides whether a page may call a command, by matching access rules against the caller's labels
 * and the page's origin. compile splits a pattern's source into eight wildcard components, and
 * matches compares each with the same part of a parsed address. classify_page first settles
 * whether the page is local or remote; check_call then takes that result and looks the command up
 * in the denied table before the allowed one. Both labels and addresses go through wildcard_match.
 */
#include "platform/access/command_access.hpp"

#include <algorithm>

#include "platform/text/url.hpp"

namespace quorvel::platform {
namespace {

constexpr std::string_view kAny = "*";

bool is_name_start(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }

// Pattern syntax beyond literal text and "*" is refused rather than read as
// literal text, so a pattern never grants more or less than it says.
std::optional<std::string_view> unsupported_syntax(std::string_view source) {
    for (std::size_t i = 0; i < source.size(); ++i) {
        switch (source[i]) {
            case ':':
                if (i + 1 < source.size() && is_name_start(source[i + 1])) return "named groups are not supported";
                break;
            case '(':
            case ')':
                return "regular expressions are not supported";
            case '{':
            case '}':
                return "groups are not supported";
            case '+':
                return "modifiers are not supported";
            case '\\':
                return "escapes are not supported";
            default:
                break;
        }
    }
    return std::nullopt;
}

// Letters first, then letters, digits, "-" and "."; "*" anywhere.
bool is_scheme_pattern(std::string_view protocol) noexcept {
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (protocol.empty() || !(is_letter(protocol.front()) || protocol.front() == '*')) return false;
    return std::ranges::all_of(
        protocol, [&](char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '*'; });
}

std::string or_any(std::string_view component) { return std::string(component.empty() ? kAny : component); }

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns,
                               [label](const std::string& pattern) { return wildcard_match(pattern, label); });
}

bool rule_matches(const AccessRule& rule, std::string_view window_label, std::string_view webview_label,
                  const PageOrigin& page) {
    // A remote rule without an origin matches no page, and a local page is never matched by a
    // remote rule, whatever its address.
    const bool context_matches = rule.context == AccessRule::Context::Local
                                     ? page.local
                                     : !page.local && rule.origin && rule.origin->matches(page.url);
    // One matching label is enough, from either list; a rule with both lists empty matches no
    // caller.
    return context_matches && (any_matches(rule.webviews, webview_label) || any_matches(rule.windows, window_label));
}

}  // namespace

Result<std::shared_ptr<const OriginPattern>> OriginPattern::compile(std::string_view source) {
    const auto invalid = [source](std::string_view reason) {
        return fail("invalid URL pattern `" + std::string(source) + "`: " + std::string(reason));
    };
    // This runs on the whole source before it is split, so the refused characters are refused in
    // every component, path and query included.
    if (const auto reason = unsupported_syntax(source)) return invalid(*reason);

    // Without a base address only an absolute pattern can be compiled.
    const std::size_t colon = source.find(':');
    // A colon after the first "/", "?" or "#" does not end a scheme: "/a:1" is relative. When none
    // of the three occurs, find_first_of gives npos, which is never below colon.
    if (colon == std::string_view::npos || source.find_first_of("/?#") < colon) {
        return invalid("a relative pattern needs a base address");
    }
    if (!is_scheme_pattern(source.substr(0, colon))) return invalid("the scheme is not valid");
    Components components{.protocol = std::string(source.substr(0, colon)),
                          .username = std::string(kAny),
                          .password = std::string(kAny),
                          .hostname = std::string(kAny),
                          .port = std::string(kAny),
                          .pathname = std::string(kAny),
                          .search = std::string(kAny),
                          .hash = std::string(kAny)};
    std::string_view rest = source.substr(colon + 1);

    // Without "//" the user, password, host and port keep their "*", and all that follows the
    // colon is read as path, search and hash.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t authority_end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, authority_end);
        rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
        // The last "@" ends the user part, so an earlier one stays within it.
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            const std::size_t separator = userinfo.find(':');
            components.username = or_any(userinfo.substr(0, separator));
            if (separator != std::string_view::npos) components.password = or_any(userinfo.substr(separator + 1));
        }
        // An IPv6 host keeps its colons inside the brackets.
        const std::size_t host_end = authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
        components.hostname = std::string(authority.substr(0, host_end));
        if (host_end != std::string_view::npos) components.port = std::string(authority.substr(host_end + 1));
    }

    // The hash is cut off first, so a "?" behind the "#" belongs to the hash and does not start a
    // search part.
    const std::size_t hash_at = rest.find('#');
    const std::string_view before_hash = rest.substr(0, hash_at);
    if (hash_at != std::string_view::npos) components.hash = or_any(rest.substr(hash_at + 1));
    const std::size_t search_at = before_hash.find('?');
    if (search_at != std::string_view::npos) components.search = or_any(before_hash.substr(search_at + 1));
    const std::string_view path = before_hash.substr(0, search_at);
    components.pathname = or_any(path == "/" ? std::string_view() : path);

    // The constructor is private and out of reach for make_shared, so the pattern is built here
    // and moved into the shared object.
    return std::make_shared<const OriginPattern>(OriginPattern(std::string(source), std::move(components)));
}

bool OriginPattern::matches(std::string_view url) const {
    const Result<Url> parsed = parse_url(url);
    if (!parsed) return false;
    const Components& c = components_;
    return wildcard_match(c.protocol, parsed->scheme) && wildcard_match(c.username, parsed->user) &&
           wildcard_match(c.password, parsed->password) && wildcard_match(c.hostname, parsed->host) &&
           wildcard_match(c.port, parsed->port) && wildcard_match(c.pathname, parsed->path) &&
           wildcard_match(c.search, parsed->query) && wildcard_match(c.hash, parsed->fragment);
}

// Only the last star is ever retried. For "a*c" against "abcc" the star's run first grows over
// "b", then "c" matches with text left over, so the run grows over that "c" too and the final "c"
// completes the match.
bool wildcard_match(std::string_view pattern, std::string_view text) noexcept {
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t p = 0;
    std::size_t t = 0;
    // The last "*" seen and where in the text its run ends so far: on a
    // mismatch the run grows by one character and matching resumes there.
    std::size_t star = kNone;
    std::size_t run_end = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a "*" in the text cannot use up the
        // pattern's star as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            run_end = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != kNone) {
            p = star + 1;
            t = ++run_end;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern left over once the text has run out is a mismatch: "ab" against "a" stops with p at
    // 1 of 2.
    return p == pattern.size();
}

PageOrigin classify_page(std::string_view page_url, std::string_view local_origin) {
    const Result<Url> page = parse_url(page_url);
    const Result<Url> local = parse_url(local_origin);
    // If either address fails to parse, the page counts as remote, so local rules do not apply to
    // it.
    const bool is_local =
        page && local && page->scheme == local->scheme && page->host == local->host && page->port == local->port;
    return PageOrigin{is_local, std::string(page_url)};
}

// The returned pointers lead into the tables of `access`, which must outlive them and stay
// unchanged while they are in use.
Result<std::vector<const AccessRule*>> check_call(const AccessConfig& access, std::string_view command,
                                                  std::string_view window_label, std::string_view webview_label,
                                                  const PageOrigin& page) {
    const auto matching = [&](const AccessTable& table) {
        std::vector<const AccessRule*> rules;
        if (const auto entry = table.find(command); entry != table.end()) {
            for (const AccessRule& rule : entry->second) {
                if (rule_matches(rule, window_label, webview_label, page)) rules.push_back(&rule);
            }
        }
        return rules;
    };
    // Denied rules come first, ahead of the shortcut below, so they also bind program commands
    // when there is no program manifest.
    if (!matching(access.denied).empty()) return fail(not_allowed_text(command));
    // Success with an empty list is a grant, so callers must test the result and not the number of
    // rules.
    if (!access.app_manifest && !is_qualified_command(command)) return std::vector<const AccessRule*>();
    std::vector<const AccessRule*> granting = matching(access.allowed);
    // A command missing from the table ends here as well, since it yields no rules: what is not
    // listed is refused.
    if (granting.empty()) return fail(not_allowed_text(command));
    return granting;
}

}  // namespace quorvel::platform

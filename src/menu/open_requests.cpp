/*
 * Takes requests to open job files, turns addresses into local paths, and passes each accepted
 * path to a page or to the pending slot. path_of_address works in a fixed order: scheme,
 * authority, segments with their dots resolved, and percent-decoding last. A later launch enters
 * through start_second_instance, which spawns a coroutine that hops to the main thread once and
 * runs handle_open_path on the arguments. Those are taken as paths and do not pass through
 * path_of_address.
 */
#include "menu/open_requests.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "menu/page_bridge.hpp"
#include "menu/pending_open.hpp"
#include "platform/log/log.hpp"
#include "platform/text/lower_case.hpp"
#include "platform/text/utf8.hpp"

namespace quorvel::menu {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The scheme before the first ":", or nothing when the text starts with none.
std::optional<std::string_view> scheme_of(std::string_view address) {
    const auto colon = address.find(':');
    // A scheme needs a letter in first place, so "/a:b" has none although it contains a colon.
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(address[0])) return std::nullopt;
    const std::string_view scheme = address.substr(0, colon);
    const bool valid = std::ranges::all_of(
        scheme, [](char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.'; });
    if (!valid) return std::nullopt;
    return scheme;
}

// In these schemes a backslash separates like a slash.
bool is_special(std::string_view scheme) {
    constexpr std::array kSpecial = {"ftp", "file", "http", "https", "ws", "wss"};
    return std::ranges::any_of(kSpecial,
                               [scheme](std::string_view s) { return equals_ignoring_ascii_case(scheme, s); });
}

// The host of an authority: without the user information and the port.
std::string_view host_of(std::string_view authority) {
    // The last "@" ends the user information: "a@b@localhost:80" leaves "localhost:80", and the
    // cut at the last colon then leaves "localhost".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 host has colons of its own, so it is cut at the bracket before the port rule could
    // split it.
    if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.rfind(':'));
}

// Gives -1 for a character that is no hex digit; the decoder tests for that before it uses the
// value.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    const char lower = ascii_lower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

void append_percent_decoded(std::string& out, std::string_view segment) {
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // The index test keeps both digits inside the segment. "%41" becomes "A" (4 * 16 + 1 =
        // 65), while "%4" and "%zz" stay as they are.
        if (segment[i] == '%' && i + 2 < segment.size() && hex_value(segment[i + 1]) >= 0 &&
            hex_value(segment[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(segment[i + 1]) * 16 + hex_value(segment[i + 2])));
            i += 2;
        } else {
            out.push_back(segment[i]);
        }
    }
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }
// Encoded dots count as well, because segments are resolved before they are decoded; "%2e%2e"
// would otherwise come out as an unresolved "..".
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
           equals_ignoring_ascii_case(s, "%2e%2e");
}

// The segments of a path after its leading separator, with "." and ".."
// resolved as an address parser resolves them.
std::vector<std::string_view> segments_of(std::string_view path, bool special) {
    std::vector<std::string_view> segments;
    const auto is_separator = [special](char c) { return c == '/' || (special && c == '\\'); };
    // The caller has checked that the path begins with a separator, so the first segment starts
    // just after it.
    std::size_t start = 1;
    for (;;) {
        const auto end = std::find_if(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), is_separator);
        const std::size_t stop = static_cast<std::size_t>(end - path.begin());
        const std::string_view segment = path.substr(start, stop - start);
        const bool last = end == path.end();
        if (is_double_dot(segment)) {
            // With nothing above it, ".." is simply dropped: "/../a" leaves the one segment "a".
            if (!segments.empty()) segments.pop_back();
            // A dot segment at the end leaves an empty segment, so that "/a/b/.." becomes "/a/"
            // with its closing slash.
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last) return segments;
        start = stop + 1;
    }
}

}  // namespace

bool is_job_file_path(std::string_view path) {
    const auto lowered = platform::to_lower_case(path);
    // Text that cannot be lower-cased counts as no job file.
    return lowered && lowered.value().ends_with(kJobFileExtension);
}

std::optional<std::string> path_of_address(std::string_view address) {
    const auto scheme = scheme_of(address);
    if (!scheme) return std::nullopt;
    const bool special = is_special(*scheme);
    const auto is_separator = [special](char c) { return c == '/' || (special && c == '\\'); };

    std::string_view rest = address.substr(scheme->size() + 1);
    // The query and fragment go first, so that a slash inside them is not read as part of the
    // path. A "#" that belongs to a file name therefore has to arrive as "%23".
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
        rest.remove_prefix(2);
        const auto end = std::ranges::find_if(rest, is_separator);
        const std::string_view authority = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
        rest.remove_prefix(authority.size());
        const std::string_view host = host_of(authority);
        if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;
    }
    if (rest.empty() || !is_separator(rest[0])) return std::nullopt;

    std::string bytes;
    for (const std::string_view segment : segments_of(rest, special)) {
        bytes.push_back('/');
        append_percent_decoded(bytes, segment);
    }
    // A drive letter at the end ("/C:") names the drive's root.
    const std::size_t n = bytes.size();
    if (n > 2 && is_ascii_alpha(bytes[n - 2]) && (bytes[n - 1] == ':' || bytes[n - 1] == '|')) bytes.push_back('/');
    return platform::to_utf8_lossy(bytes);
}

void handle_open_path(platform::App& app, std::string path) {
    if (!is_job_file_path(path)) return;
    if (const platform::WindowPtr target = target_window(app); target && is_engine_page(*target)) {
        (void)target->focus();
        send_menu_command(*target, "openPath", std::move(path));
        return;
    }
    if (const auto pending = app.state().get<PendingOpen>()) pending->put(std::move(path));
}

runtime::Task<void> on_second_instance(platform::App& app, std::vector<std::string> args, std::string) {
    // The job waits in this frame until it has run or been dropped unrun.
    const platform::Status done = co_await app.main_thread().ask([&app, &args] {
        if (const platform::WindowPtr main = app.window("main")) {
            (void)main->unminimize();
            (void)main->focus();
        }
        for (std::size_t i = 1; i < args.size(); ++i) handle_open_path(app, args[i]);
    });
    if (!done) log::warn(log::kLib, [&] { return "a later launch was not handed on: " + done.error(); });
}

void start_second_instance(platform::App& app, std::vector<std::string> args, std::string cwd) {
    // The task outlives this call, so the arguments and folder are moved into the coroutine's own
    // parameters; app is only referenced and must outlast the task.
    app.runtime().spawn(on_second_instance(app, std::move(args), std::move(cwd)), "on_second_instance");
}

}  // namespace quorvel::menu

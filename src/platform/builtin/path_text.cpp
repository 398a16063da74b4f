/*
 * Works on `/`-separated paths as text alone, without asking the file system, so links are not
 * followed and nothing has to exist. `join_paths` and `resolve_paths` put parts together loosely
 * and leave doubled separators and dots to `normalize_path`.
 */
#include "platform/builtin/path_text.hpp"

#include <algorithm>

namespace quorvel::platform::builtin {
namespace {

// Stops at one character so that the root stays `/` and does not become empty.
std::string_view without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

// `/a/./b/../c/` gives `/a/c/`: a trailing separator is kept, and `a/..` gives `.`. The names
// collected are views into the caller's text, copied only when the result is built.
std::string normalize_path(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = path.front() == '/';
    const bool trailing = path.back() == '/';
    std::vector<std::string_view> names;
    while (!path.empty()) {
        const std::size_t end = path.find('/');
        const std::string_view name = path.substr(0, end);
        path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
        if (name.empty() || name == ".") continue;
        if (name != "..") {
            names.push_back(name);
        } else if (!names.empty() && names.back() != "..") {
            // Cancels the name before it. A `..` already kept is not cancelled, so `../..` stays
            // as it is.
            names.pop_back();
        } else if (!absolute) {
            // A relative path keeps a climb it cannot cancel; at the root it is dropped, so `/..`
            // gives `/`.
            names.push_back(name);
        }
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) normal += '/';
        normal += names[i];
    }
    if (normal.empty()) normal = ".";
    if (trailing && normal.back() != '/') normal += '/';
    return normal;
}

// Empty parts are skipped, since a leading one would otherwise make the result absolute. No parts
// at all give `.`.
std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts, std::string_view base) {
    // The parts from the last absolute one on, else all of them after `base`.
    auto first = std::find_if(parts.rbegin(), parts.rend(), [](const std::string& part) {
                     return path_is_absolute(part);
                 }).base();
    std::string resolved;
    if (first == parts.begin()) {
        resolved = base;
    } else {
        // `base()` points one past the absolute part, so step back onto it. For `a`, `/b`, `c` it
        // points at `c`, and the loop builds `//b/c`, which normalizes to `/b/c`.
        --first;
    }
    for (auto part = first; part != parts.end(); ++part) {
        if (part->empty()) continue;
        resolved += '/';
        resolved += *part;
    }
    return std::string(without_trailing_separators(normalize_path(resolved)));
}

// `/a/b/` gives `/a`, `/b` gives `/`, and a bare `b` gives `.`.
std::string path_dirname(std::string_view path) {
    path = without_trailing_separators(path);
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) return ".";
    const std::string_view folder = without_trailing_separators(path.substr(0, last));
    return folder.empty() || folder == "/" ? "/" : std::string(folder);
}

std::string path_basename(std::string_view path, std::string_view suffix) {
    path = without_trailing_separators(path);
    if (path == "/") return "";
    // Without a separator `rfind` gives `npos`, and adding 1 wraps to 0, which takes the whole
    // path.
    std::string_view name = path.substr(path.rfind('/') + 1);
    // A name equal to the suffix is kept whole, so the result is not emptied.
    if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return std::string(name);
}

std::string path_extname(std::string_view path) {
    const std::string name = path_basename(path);
    const std::size_t dot = name.rfind('.');
    // A leading dot marks no extension: `.profile` gives none, `a.tar.gz` gives `.gz`. `..` needs
    // its own test because its last dot is at position 1.
    if (dot == std::string::npos || dot == 0 || name == "..") return "";
    return name.substr(dot);
}

bool path_is_absolute(std::string_view path) noexcept { return path.starts_with('/'); }

}  // namespace quorvel::platform::builtin

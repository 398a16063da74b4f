/*
 * Maps a packaged file's key to a MIME type by its ending and appends a script rule to a
 * configured content-security policy.
 */
#include "platform/packaged/packaged_page.hpp"

namespace quorvel::platform {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    // The size check comes first: for a key shorter than the suffix the subtraction would wrap
    // around and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
    struct Type {
        std::string_view extension, content_type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const Type& type : kTypes) {
        if (ends_with(key, type.extension)) return type.content_type;
    }
    return "application/octet-stream";
}

bool is_html_page(std::string_view key) { return ends_with(key, ".html"); }

std::string page_policy(std::string_view configured, const std::vector<std::string>& script_hashes) {
    std::string policy(configured);
    if (!policy.empty()) policy += "; ";
    policy += "script-src 'self'";
    // Hashes go in verbatim, so callers pass them already quoted: "img-src *" and 'sha256-x' give
    // "img-src *; script-src 'self' 'sha256-x'".
    for (const std::string& hash : script_hashes) policy += " " + hash;
    return policy;
}

}  // namespace quorvel::platform

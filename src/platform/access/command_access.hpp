#pragma once

// The command-access check: which page, in which window, may call which
// command. The table itself is build-time configuration; the check runs in
// the page-command layer before any handler.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/access/manifest.hpp"
#include "platform/result.hpp"

namespace quorvel::platform {

// A URL pattern in the constructor-string form ("http://127.0.0.1:*"): each
// component is literal text in which "*" matches any run of characters.
// Components the source leaves out match anything.
class OriginPattern {
public:
    static Result<std::shared_ptr<const OriginPattern>> compile(std::string_view source);

    const std::string& source() const noexcept { return source_; }
    // Whether `url` (an absolute address) matches; an address that does not
    // parse matches nothing.
    bool matches(std::string_view url) const;

private:
    struct Components {
        std::string protocol, username, password, hostname, port, pathname, search, hash;
    };
    OriginPattern(std::string source, Components components)
        : source_(std::move(source)), components_(std::move(components)) {}

    std::string source_;
    Components components_;
};

// Whole-text wildcard match with case: "*" matches any run, including none.
bool wildcard_match(std::string_view pattern, std::string_view text) noexcept;

struct AccessRule {
    enum class Context { Local, Remote };
    Context context = Context::Local;
    std::shared_ptr<const OriginPattern> origin;  // Remote only
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

// Ordered by command name; every entry has at least one rule.
using AccessTable = std::map<std::string, std::vector<AccessRule>, std::less<>>;

// No rule and no permission carries a scope, so the configuration holds no
// scope tables.
struct AccessConfig {
    // What the tables were made from.
    ManifestMap manifests;
    AccessTable allowed;
    // A call that a rule here matches is refused, whatever `allowed` says.
    AccessTable denied;
    // The program has a manifest of its own: its commands are checked
    // against the tables like the window shell's. Without one they are not.
    bool app_manifest = true;
};

// Where the calling page comes from: one of the packaged local pages, or a
// remote page with its full address.
struct PageOrigin {
    bool local = false;
    std::string url;
};

// Local when the page address up to its path (scheme, host, port) equals
// `local_origin`, the address under which the packaged pages are served.
PageOrigin classify_page(std::string_view page_url, std::string_view local_origin);

// The command's rules that match the page and the caller's labels; the
// refusal's text when none does or a denied rule matches. A program command
// that the tables need not judge is granted with no rules.
Result<std::vector<const AccessRule*>> check_call(const AccessConfig& access, std::string_view command,
                                                  std::string_view window_label, std::string_view webview_label,
                                                  const PageOrigin& page);

inline std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace quorvel::platform

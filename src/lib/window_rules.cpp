#include "lib/window_rules.hpp"

#include "platform/page_commands.hpp"
#include "platform/url.hpp"

namespace quorvel {
namespace {

bool has_loopback_host(const platform::Url& url) { return url.host == "127.0.0.1"; }

// The White_Space characters, in UTF-8.
bool is_unicode_space(std::string_view text, std::size_t at, std::size_t& length) {
    static constexpr std::string_view kSpaces[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (std::string_view space : kSpaces) {
        if (text.substr(at, space.size()) == space) {
            length = space.size();
            return true;
        }
    }
    return false;
}

// Whether the title is empty once white space (as Unicode defines it) is
// taken off both ends.
bool blank_title(std::string_view title) {
    std::size_t at = 0;
    while (at < title.size()) {
        std::size_t length = 0;
        if (!is_unicode_space(title, at, length)) return false;
        at += length;
    }
    return true;
}

}  // namespace

bool main_navigation_allowed(const std::string& url) {
    auto parsed = platform::parse_url(url);
    if (!parsed) return false;
    // The window shell serves its local pages only under its own scheme; it
    // has no plain-http host for them that would need admitting here.
    return parsed->scheme == platform::kLocalScheme || has_loopback_host(*parsed);
}

void title_hook(platform::Window& window, const std::string& title) {
    const bool use_name = blank_title(title) || title.find("127.0.0.1") != std::string::npos;
    (void)window.set_title(use_name ? kDisplayName : title);
}

bool download_hook(const std::optional<std::filesystem::path>& downloads, platform::DownloadEvent& event) {
    if (event.kind != platform::DownloadEvent::Kind::Requested) return true;
    const std::filesystem::path name = std::filesystem::path(event.destination).filename();
    if (!name.empty() && downloads) event.destination = (*downloads / name).string();
    return true;
}

void apply_window_settings(platform::WindowSpec& spec, platform::NavigationHook navigation,
                           std::optional<std::filesystem::path> downloads) {
    spec.title = kDisplayName;
    spec.inner_size = {1280.0, 820.0};
    spec.min_inner_size = platform::LogicalSize{900.0, 600.0};
    spec.navigation = std::move(navigation);
    spec.title_changed = &title_hook;
    spec.download = [downloads = std::move(downloads)](platform::Window&, platform::DownloadEvent& event) {
        return download_hook(downloads, event);
    };
}

}  // namespace quorvel

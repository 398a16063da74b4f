#include "lib/window_rules.hpp"

#include "config/identity.hpp"
#include "platform/page_api/page_commands.hpp"
#include "platform/text/url.hpp"
#include "platform/text/utf8.hpp"

namespace quorvel {
namespace {

bool has_loopback_host(const platform::Url& url) { return url.host == "127.0.0.1"; }

}  // namespace

bool main_navigation_allowed(const std::string& url) {
    auto parsed = platform::parse_url(url);
    if (!parsed) return false;
    // The window shell serves its local pages only under its own scheme; it
    // has no plain-http host for them that would need admitting here.
    return parsed->scheme == platform::kLocalScheme || has_loopback_host(*parsed);
}

void title_hook(platform::Window& window, const std::string& title) {
    const bool use_name = platform::trim_white_space(title).empty() || title.find("127.0.0.1") != std::string::npos;
    (void)window.set_title(use_name ? config::kDisplayName : title);
}

bool download_hook(const std::optional<std::filesystem::path>& downloads, platform::DownloadEvent& event) {
    if (event.kind != platform::DownloadEvent::Kind::Requested) return true;
    const std::filesystem::path name = std::filesystem::path(event.destination).filename();
    if (!name.empty() && downloads) event.destination = (*downloads / name).string();
    return true;
}

void apply_window_settings(platform::WindowSpec& spec, platform::NavigationHook navigation,
                           std::optional<std::filesystem::path> downloads) {
    spec.title = config::kDisplayName;
    spec.inner_size = {1280.0, 820.0};
    spec.min_inner_size = platform::LogicalSize{900.0, 600.0};
    spec.navigation = std::move(navigation);
    spec.title_changed = &title_hook;
    spec.download = [downloads = std::move(downloads)](platform::Window&, platform::DownloadEvent& event) {
        return download_hook(downloads, event);
    };
}

}  // namespace quorvel

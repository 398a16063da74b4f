#include "lib/window_rules.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "config/identity.hpp"
#include "platform/os/fd.hpp"
#include "platform/page_api/page_commands.hpp"
#include "platform/text/url.hpp"
#include "platform/text/utf8.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

bool has_loopback_host(const platform::Url& url) { return url.host == "127.0.0.1"; }

// How many numbered names a download tries before it gives up on a free one.
constexpr int kNumberedNames = 10000;

// "report (n).pdf": the number before the last extension.
fs::path numbered(const fs::path& name, int n) {
    fs::path candidate = name.stem();
    candidate += " (" + std::to_string(n) + ")";
    candidate += name.extension();
    return candidate;
}

// Makes the first free file of `name` and its numbered forms in `folder`.
// Creating it exclusively is the test of being free, so two downloads of one
// name never end on the same file.
std::optional<fs::path> make_free_file(const fs::path& folder, const fs::path& name) {
    for (int n = 0; n <= kNumberedNames; ++n) {
        const fs::path candidate = folder / (n == 0 ? name : numbered(name, n));
        const platform::UniqueFd made(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (made) return candidate;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool main_navigation_allowed(const std::string& url) {
    auto parsed = platform::parse_url(url);
    if (!parsed) return false;
    // The window shell serves its local pages only under its own scheme; it
    // has no plain-http host for them that would need admitting here.
    return parsed->scheme == platform::kLocalScheme || has_loopback_host(*parsed);
}

bool job_navigation_allowed(const std::string& url) {
    auto parsed = platform::parse_url(url);
    return parsed && has_loopback_host(*parsed);
}

void title_hook(platform::Window& window, const std::string& title) {
    const bool use_name = platform::trim_white_space(title).empty() || title.find("127.0.0.1") != std::string::npos;
    (void)window.set_title(use_name ? config::kDisplayName : title);
}

bool download_hook(const std::optional<std::filesystem::path>& downloads, platform::DownloadEvent& event) {
    if (event.kind != platform::DownloadEvent::Kind::Requested) return true;
    const fs::path name = fs::path(event.destination).filename();
    if (name.empty() || name == "." || name == ".." || !downloads) return true;
    if (auto made = make_free_file(*downloads, name)) {
        event.destination = made->string();
        event.replace_existing = true;
    } else {
        // The folder cannot take a file: the download fails there on its own.
        event.destination = (*downloads / name).string();
    }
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

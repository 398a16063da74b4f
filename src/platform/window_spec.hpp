#pragma once

// What a window is built from: its label, its first address, its sizes and
// the hooks that the system's code gives it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/window.hpp"

namespace quorvel::platform {

// The address under which the packaged pages are served, up to the path.
inline constexpr std::string_view kLocalScheme = "quorvel";
inline constexpr std::string_view kLocalOrigin = "quorvel://localhost";

// A page of the packaged assets, by its path below the local-page root
// ("index.html").
struct LocalPage {
    std::string path;
};

struct ExternalUrl {
    std::string url;
};

struct LogicalSize {
    double width;
    double height;
};

struct DownloadEvent {
    enum class Kind { Requested, Finished };
    Kind kind;
    std::string url;
    // Requested: the proposed destination, which the hook may replace.
    // Finished: the final path, empty when there is none.
    std::string destination;
    bool success = false;  // Finished only
    // Requested: the hook has made the destination file itself, so the
    // download may write over it.
    bool replace_existing = false;
};

// Decides whether the web view may load the address; refusing keeps the page.
using NavigationHook = std::function<bool(const std::string& url)>;
using TitleHook = std::function<void(Window& window, const std::string& title)>;
// Returns whether the download may go on.
using DownloadHook = std::function<bool(Window& window, DownloadEvent& event)>;

using WindowAddress = std::variant<LocalPage, ExternalUrl>;

// The address text: a local page under the packaged-asset scheme, or the
// external address as it stands.
std::string address_text(const WindowAddress& address);

struct WindowSpec {
    std::string label;
    WindowAddress address;
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    NavigationHook navigation;
    TitleHook title_changed;
    DownloadHook download;
};

}  // namespace quorvel::platform

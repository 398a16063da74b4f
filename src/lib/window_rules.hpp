#pragma once

// The rules every window carries: which addresses its web view may load, how
// page titles become window titles, and where downloads go.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/window_spec.hpp"

namespace quorvel {

// The local pages, and any address on the host 127.0.0.1.
bool main_navigation_allowed(const std::string& url);

void title_hook(platform::Window& window, const std::string& title);

// Places a requested download in `downloads` under its proposed file name;
// always allows the download.
bool download_hook(const std::optional<std::filesystem::path>& downloads, platform::DownloadEvent& event);

// The title, sizes and hooks that every window is built with.
void apply_window_settings(platform::WindowSpec& spec, platform::NavigationHook navigation,
                           std::optional<std::filesystem::path> downloads);

}  // namespace quorvel

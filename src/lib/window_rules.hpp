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
// Only addresses on the host 127.0.0.1.
bool job_navigation_allowed(const std::string& url);

void title_hook(platform::Window& window, const std::string& title);

// Places a requested download in `downloads` under the first free name in
// the manner of browsers ("report.pdf", "report (1).pdf", …), making the file
// there at once so that no other download takes it and nothing is written
// over; keeps the proposed destination when there is no Downloads folder or
// the proposal names no file. Always allows the download.
bool download_hook(const std::optional<std::filesystem::path>& downloads, platform::DownloadEvent& event);

// The title, sizes and hooks that every window is built with.
void apply_window_settings(platform::WindowSpec& spec, platform::NavigationHook navigation,
                           std::optional<std::filesystem::path> downloads);

}  // namespace quorvel

#pragma once

// What a window can tell about itself in one answer from the main thread:
// its title, place, size and states, and the monitors of its display. Sizes
// and positions are in physical pixels.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform {

struct PhysicalPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct Monitor {
    std::optional<std::string> name;
    PhysicalPosition position;
    PhysicalSize size;
    // The part that panels and docks leave free.
    PhysicalPosition work_area_position;
    PhysicalSize work_area_size;
    double scale_factor = 1.0;
};

enum class Theme { Light, Dark };

struct WindowFacts {
    std::string title;
    double scale_factor = 1.0;
    // Inner: the content area; outer: with the frame the window manager adds.
    PhysicalPosition inner_position;
    PhysicalPosition outer_position;
    PhysicalSize inner_size;
    PhysicalSize outer_size;
    // The web view's place within the content area, and its size.
    PhysicalPosition webview_position;
    PhysicalSize webview_size;

    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool enabled = true;
    bool always_on_top = false;

    // Nothing when the desktop does not say.
    std::optional<Theme> theme;

    std::vector<Monitor> monitors;
    // Indexes into `monitors`: where the window is, and the primary one.
    std::optional<std::size_t> current_monitor;
    std::optional<std::size_t> primary_monitor;
    // Nothing when the pointer is on no screen of this display.
    std::optional<PhysicalPosition> cursor_position;
};

}  // namespace quorvel::platform

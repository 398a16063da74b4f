#pragma once

// The menu bar, built once at start-up from `MENU_ITEMS` and a few standard
// items, and never changed afterwards.

#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/menu.hpp"

namespace quorvel::menu {

// The application submenu, titled with the display name, still empty.
platform::Submenu app_submenu();

// The submenu `section`: the leading entries, the section's rows of
// `MENU_ITEMS` with a separator before each marked row that is not the
// section's first, then the trailing entries.
platform::Submenu build_submenu(std::string_view section, std::vector<platform::MenuEntry> leading,
                                std::vector<platform::MenuEntry> trailing);

// The whole bar: the application submenu, then File, Edit, View, Draw,
// Sheets, Window and Help.
platform::MenuBar build_menu_bar();

// Sets the bar as the application's menu and registers `handle_menu_event`;
// the platform's error when it cannot.
platform::Status install_menu_bar(platform::App& app);

}  // namespace quorvel::menu

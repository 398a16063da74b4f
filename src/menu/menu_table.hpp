#pragma once

// Every custom item of the menu bar but the two of the application submenu,
// in the order of their submenus.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::menu {

struct MenuRow {
    std::string_view section;  // the title of the submenu that holds it
    std::string_view id;       // the command, without "bt:"
    std::string_view label;
    std::optional<std::string_view> accelerator;
    // 1: a separator stands before it, unless it is the first of its section.
    std::uint8_t separator_before;
};

extern const std::array<MenuRow, 46> MENU_ITEMS;

}  // namespace quorvel::menu

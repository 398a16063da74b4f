#pragma once

// The application's menu bar as data: the system's code builds it once, the
// platform shows it in every window and reports each chosen custom item by
// its identifier.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel::platform {

class App;

// A keyboard shortcut: the primary modifier (Control here), Shift, and one
// key by its keysym name ("n", "1", "equal", "Return").
struct Accelerator {
    bool primary = false;
    bool shift = false;
    std::string key;
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Reads the accelerator notation: modifier words ("CmdOrCtrl", "Shift") and
// one key (a letter, a digit, "=", "-", "/", "," or "Enter"), joined by "+".
// Nothing when the text cannot be read.
std::optional<Accelerator> read_accelerator(std::string_view text);

// Items whose action is the platform's. A platform leaves out those that
// mean nothing on it.
enum class StandardItem {
    Separator,
    Services,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FullScreen,
    Minimize,
    Zoom,
};

struct StandardEntry {
    StandardItem item;
    // Empty: the platform's own text.
    std::string text;
    friend bool operator==(const StandardEntry&, const StandardEntry&) = default;
};

// An item whose choice is reported to the menu-event handler.
struct MenuItem {
    std::string id;
    std::string text;
    std::optional<Accelerator> accelerator;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

using MenuEntry = std::variant<StandardEntry, MenuItem>;

struct Submenu {
    std::string title;
    std::vector<MenuEntry> entries;
    friend bool operator==(const Submenu&, const Submenu&) = default;
};

struct MenuBar {
    std::vector<Submenu> submenus;
    friend bool operator==(const MenuBar&, const MenuBar&) = default;
};

// Called on the main thread with the identifier of the chosen custom item.
using MenuEventHandler = std::function<void(App& app, const std::string& id)>;

}  // namespace quorvel::platform

#pragma once

// The menu bar as a GMenu model for gtk_application_set_menubar. Every
// custom item names the one application action "menu" with its identifier
// as target; every item carries its shortcut in its "accel" attribute, from
// which the application takes the shortcuts and the menus show them.

#include <gio/gio.h>

#include <optional>
#include <span>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/menu.hpp"

namespace quorvel::platform::gtk {

inline constexpr const char* kMenuAction = "menu";

// A standard item that means something here, and the application action
// that carries it out.
struct StandardAction {
    StandardItem item;
    const char* action;
    const char* accel;  // null: no shortcut
    const char* text;   // the platform's own text
};

std::span<const StandardAction> standard_actions();

// GTK's form of an accelerator ("<Control><Shift>n"); nothing when GTK
// cannot read it.
std::optional<std::string> gtk_accelerator(const Accelerator& accelerator);

GObjectPtr<GMenu> make_menu_model(const MenuBar& bar);

}  // namespace quorvel::platform::gtk

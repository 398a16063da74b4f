/*
 * Builds the application's menu from the rows of MENU_ITEMS and the platform's standard items,
 * then installs it with its event handler. build_menu_bar puts the submenus together in display
 * order, and build_submenu picks a section's rows out of the table for it. Custom items get ids
 * with the prefix "bt:", by which handle_menu_event knows them.
 */
#include "menu/menu_bar.hpp"

#include <string>

#include "config/identity.hpp"
#include "menu/menu_event.hpp"
#include "menu/menu_table.hpp"

namespace quorvel::menu {
namespace {

using platform::MenuEntry;
using platform::StandardEntry;
using platform::StandardItem;

MenuEntry standard(StandardItem item, std::string text = {}) { return StandardEntry{item, std::move(text)}; }

MenuEntry separator() { return standard(StandardItem::Separator); }

// The id "help.about" becomes "bt:help.about"; handle_menu_event takes the three characters off
// again, so the page receives "help.about". Without an accelerator the item gets no shortcut.
MenuEntry custom(std::string_view id, std::string_view label, std::optional<std::string_view> accelerator) {
    return platform::MenuItem{"bt:" + std::string(id), std::string(label),
                              accelerator ? platform::read_accelerator(*accelerator) : std::nullopt};
}

}  // namespace

platform::Submenu app_submenu() { return platform::Submenu{config::kDisplayName, {}}; }

platform::Submenu build_submenu(std::string_view section, std::vector<MenuEntry> leading,
                                std::vector<MenuEntry> trailing) {
    std::vector<MenuEntry> rows;
    for (const MenuRow& row : MENU_ITEMS) {
        // The match is exact, case included; a section that no row carries yields just the leading
        // and trailing entries.
        if (row.section != section) continue;
        // This looks at the section's own rows, not at the leading entries: a marked first row
        // gets no separator even when leading entries stand before it. A caller that wants one
        // there passes it, as the Window submenu does.
        if (row.separator_before == 1 && !rows.empty()) rows.push_back(separator());
        rows.push_back(custom(row.id, row.label, row.accelerator));
    }
    platform::Submenu submenu{std::string(section), std::move(leading)};
    submenu.entries.insert(submenu.entries.end(), rows.begin(), rows.end());
    submenu.entries.insert(submenu.entries.end(), trailing.begin(), trailing.end());
    return submenu;
}

platform::MenuBar build_menu_bar() {
    const MenuEntry about = custom("help.about", "About Brevitrace", std::nullopt);
    const MenuEntry settings = custom("edit.settings", "Settings...", "CmdOrCtrl+,");

    platform::MenuBar bar;
    platform::Submenu application = app_submenu();
    application.entries = {
        about,
        separator(),
        settings,
        separator(),
        standard(StandardItem::Services),
        separator(),
        standard(StandardItem::Hide),
        standard(StandardItem::HideOthers),
        standard(StandardItem::ShowAll),
        separator(),
        standard(StandardItem::Quit, "Quit " + std::string(config::kDisplayName)),
    };
    bar.submenus.push_back(std::move(application));

    bar.submenus.push_back(build_submenu("File", {}, {}));
    // The separator comes with the trailing entries because build_submenu puts none between them
    // and the table's rows.
    bar.submenus.push_back(build_submenu("Edit", {},
                                         {separator(), standard(StandardItem::Cut), standard(StandardItem::Copy),
                                          standard(StandardItem::Paste), standard(StandardItem::SelectAll)}));
    bar.submenus.push_back(build_submenu("View", {}, {separator(), standard(StandardItem::FullScreen)}));
    bar.submenus.push_back(build_submenu("Draw", {}, {}));
    bar.submenus.push_back(build_submenu("Sheets", {}, {}));
    bar.submenus.push_back(build_submenu(
        "Window", {standard(StandardItem::Minimize), standard(StandardItem::Zoom, "Zoom"), separator()}, {}));
    bar.submenus.push_back(build_submenu("Help", {}, {}));
    return bar;
}

platform::Status install_menu_bar(platform::App& app) {
    // The handler is registered only once the menu is set, so a failure here registers nothing.
    if (auto set = app.set_menu(build_menu_bar()); !set) return set;
    app.on_menu_event(&handle_menu_event);
    return {};
}

}  // namespace quorvel::menu

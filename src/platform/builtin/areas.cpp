/*
 * Gathers the command tables of areas and components into two static lists, from which the
 * manifests are made and calls are looked up. Areas with bodies bring their tables through the
 * `*_commands()` functions; the tables written here hold names and default-set flags and leave
 * every body null. A null body alone makes a call answer "not found", while an area with a
 * `not_offered` reason answers with that reason. A command has to be in its table to get a
 * permission, whether or not a call of it can succeed.
 */
#include "platform/builtin/areas.hpp"

namespace quorvel::platform::builtin {
namespace {

// The areas that this shell declares but does not offer: their default sets
// are granted like the others, and every call answers why it cannot be made.

constexpr AreaCommand kImageCommands[] = {
    {"new", true}, {"from_bytes", true}, {"from_path", true}, {"rgba", true}, {"size", true},
};

constexpr AreaCommand kMenuCommands[] = {
    {"new", true},
    {"create_default", true},
    {"append", true},
    {"prepend", true},
    {"insert", true},
    {"remove", true},
    {"remove_at", true},
    {"items", true},
    {"get", true},
    {"popup", true},
    {"set_as_app_menu", true},
    {"set_as_window_menu", true},
    {"set_as_help_menu", true},
    {"item_kind", true},
    {"text", true},
    {"set_text", true},
    {"is_enabled", true},
    {"set_enabled", true},
    {"is_checked", true},
    {"set_checked", true},
    {"set_accelerator", true},
    {"set_icon", true},
};

// Names need to be unique within one table only: `new` and `set_icon` are in the menu table too,
// and a lookup picks the area by its key before it looks for the command.
constexpr AreaCommand kTrayCommands[] = {
    {"new", true},
    {"get", true},
    {"remove", true},
    {"set_icon", true},
    {"set_icon_as_template", true},
    {"set_menu", true},
    {"set_menu_on_left_click", true},
    {"set_title", true},
    {"set_tooltip", true},
    {"set_visible", true},
    {"set_icon_folder", true},
    {"icon", true},
    {"title", true},
    {"tooltip", true},
    {"is_visible", true},
    {"rect", true},
};

// The components' commands: the shell calls them itself, no page does.

constexpr AreaCommand kDialogCommands[] = {{"message", true}, {"save", true}, {"open", true}};
// Question and confirmation boxes are message boxes of another kind.
constexpr PermissionAlias kDialogAliases[] = {{"ask", "message"}, {"confirm", "message"}};

// With neither a body nor a `not_offered` reason, a page's call of `updater:check` is answered
// "not found".
constexpr AreaCommand kUpdaterCommands[] = {
    {"check", true}, {"download", true}, {"install", true}, {"download_and_install", true}};

constexpr AreaCommand kWindowStateCommands[] = {
    {"state_file_name", true}, {"restore_state", true}, {"save_state", true}};

}  // namespace

// `command` is the full name from the call: `tray:new` gives "tray:new is not offered by this
// shell: it has no tray icons".
std::string not_offered_text(std::string_view command, std::string_view reason) {
    return std::string(command) + " is not offered by this shell: " + std::string(reason);
}

// Built on the first call and kept until the process ends, so a caller may hold pointers into the
// list.
std::span<const Area> areas() {
    static const Area kAreas[] = {
        {.key = "path", .commands = path_commands()},
        {.key = "event", .commands = event_commands()},
        {.key = "window", .commands = window_commands()},
        {.key = "webview", .commands = webview_commands()},
        {.key = "app", .commands = app_commands()},
        {.key = "image", .commands = kImageCommands, .not_offered = "it makes no image objects for pages"},
        {.key = "resources", .commands = resources_commands()},
        {.key = "menu", .commands = kMenuCommands, .not_offered = "it builds no native menus from pages"},
        {.key = "tray", .commands = kTrayCommands, .not_offered = "it has no tray icons"},
    };
    return kAreas;
}

// A key here must differ from those in `areas()`: a lookup goes through the areas first and stops
// at the first key that matches.
std::span<const Area> components() {
    static const Area kComponents[] = {
        {.key = "dialog", .commands = kDialogCommands, .aliases = kDialogAliases},
        {.key = "updater", .commands = kUpdaterCommands},
        {.key = "window-state", .commands = kWindowStateCommands},
    };
    return kComponents;
}

}  // namespace quorvel::platform::builtin

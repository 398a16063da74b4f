/*
 * Turns the platform-neutral menu bar into nested GMenu objects. make_menu_model walks the
 * submenus, submenu_model splits the entries of each into sections, and append_item writes one
 * entry into the open section. Custom entries differ by their string target alone, while standard
 * entries take action and shortcut from their row in the table. The result carries action names
 * under the "app." prefix and no handlers, so an item works only where the application has an
 * action of that name.
 */
#include "platform/gtk/menu_model.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>

namespace quorvel::platform::gtk {
namespace {

// Services, Hide, Hide Others and Show All have no meaning on this desktop.
constexpr StandardAction kStandardActions[] = {
    {StandardItem::Quit, "quit", "<Control>q", "Quit"},
    {StandardItem::Cut, "cut", "<Control>x", "Cut"},
    {StandardItem::Copy, "copy", "<Control>c", "Copy"},
    {StandardItem::Paste, "paste", "<Control>v", "Paste"},
    {StandardItem::SelectAll, "select-all", "<Control>a", "Select All"},
    {StandardItem::FullScreen, "fullscreen", "F11", "Full Screen"},
    {StandardItem::Minimize, "minimize", "<Control>m", "Minimize"},
    {StandardItem::Zoom, "zoom", nullptr, "Zoom"},
};

// Menu labels take "_" as the mark of a mnemonic; the text is shown as it
// stands.
std::string label_text(const std::string& text) {
    std::string label;
    for (char c : text) {
        // "save_as" becomes "save__as", which GTK shows as "save_as"; a single "_" would vanish
        // and underline the "a".
        if (c == '_') label += '_';
        label += c;
    }
    return label;
}

void append_item(GMenu* section, const std::string& text, const char* action, GVariant* target, const char* accel) {
    auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(label_text(text).c_str(), nullptr));
    // A string target is a floating variant that the item takes over, so nobody frees it here. A
    // null target leaves the action without a parameter.
    g_menu_item_set_action_and_target_value(item.get(), action, target);
    if (accel != nullptr) g_menu_item_set_attribute(item.get(), "accel", "s", accel);
    g_menu_append_item(section, item.get());
}

// Sections stand where the separators do; GTK draws a line only between
// sections that show something.
GObjectPtr<GMenu> submenu_model(const Submenu& submenu) {
    auto model = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
    for (const MenuEntry& entry : submenu.entries) {
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            const std::string action = std::string("app.") + kMenuAction;
            std::optional<std::string> accel;
            // An accelerator that GTK cannot read costs the item its shortcut, not its place in
            // the menu.
            if (item->accelerator) accel = gtk_accelerator(*item->accelerator);
            append_item(section.get(), item->text, action.c_str(), g_variant_new_string(item->id.c_str()),
                        accel ? accel->c_str() : nullptr);
            continue;
        }
        const auto& standard = std::get<StandardEntry>(entry);
        if (standard.item == StandardItem::Separator) {
            // The model takes its own reference, so `section` can be replaced at once. Copy,
            // Separator, Quit gives two sections of one item each; two separators in a row give an
            // empty section between them.
            g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));
            section = GObjectPtr<GMenu>::adopt(g_menu_new());
            continue;
        }
        const auto actions = standard_actions();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&](const StandardAction& known) { return known.item == standard.item; });
        // A standard item with no row in the table is left out silently, and the section around it
        // stays open.
        if (found == actions.end()) continue;
        const std::string action = std::string("app.") + found->action;
        append_item(section.get(), standard.text.empty() ? found->text : standard.text, action.c_str(), nullptr,
                    found->accel);
    }
    // Separators close the sections before them, so the last one is still open when the loop ends.
    g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));
    return model;
}

// With Shift held GTK matches the key that Shift makes of a digit or a sign
// on the keyboard in use ("exclam" for "1" on most), not the key's own name;
// letters it matches either way.
std::string shifted_key(const std::string& key) {
    const guint keyval = gdk_keyval_from_name(key.c_str());
    // Unknown names come back as VoidSymbol, and a key whose upper and lower forms differ is a
    // letter; both keep the name they came with.
    if (keyval == GDK_KEY_VoidSymbol || gdk_keyval_to_upper(keyval) != gdk_keyval_to_lower(keyval)) return key;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return key;
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkKeymapKey* found = nullptr;
    gint count = 0;
    std::string shifted = key;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &found, &count) && count > 0) {
        guint made = 0;
        // Asks what the first key that yields `keyval` produces with Shift down. On a US layout
        // the key of "1" makes "exclam", so "1" becomes "exclam". If the lookup fails, the plain
        // name stands.
        if (gdk_keymap_translate_keyboard_state(keymap, found[0].keycode, GDK_SHIFT_MASK, found[0].group, &made,
                                                nullptr, nullptr, nullptr) &&
            made != 0 && gdk_keyval_name(made) != nullptr) {
            shifted = gdk_keyval_name(made);
        }
    }
    g_free(found);
    return shifted;
}

}  // namespace

std::span<const StandardAction> standard_actions() { return kStandardActions; }

std::optional<std::string> gtk_accelerator(const Accelerator& accelerator) {
    // Primary and Shift with "n" give "<Control><Shift>n"; with "1" on a US layout they give
    // "<Control><Shift>exclam".
    const std::string text = std::string(accelerator.primary ? "<Control>" : "") +
                             (accelerator.shift ? "<Shift>" + shifted_key(accelerator.key) : accelerator.key);
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(text.c_str(), &key, &modifiers);
    // The parser reports failure by leaving the key at 0.
    if (key == 0) return std::nullopt;
    return text;
}

GObjectPtr<GMenu> make_menu_model(const MenuBar& bar) {
    auto model = GObjectPtr<GMenu>::adopt(g_menu_new());
    for (const Submenu& submenu : bar.submenus) {
        auto items = submenu_model(submenu);
        g_menu_append_submenu(model.get(), label_text(submenu.title).c_str(), G_MENU_MODEL(items.get()));
    }
    return model;
}

}  // namespace quorvel::platform::gtk

/*
 * Shows native GTK choosers without blocking and reports each result through the callback passed
 * with the request. show() builds the dialog, connects its signals and files its state in open_
 * under a fresh id. A response, or the destruction of the parent widget, leads to finish(), which
 * takes that state out of the map and then calls back. The signal handlers hold a raw pointer to
 * the state, valid because the map owns it until finish() or the destructor has disconnected them.
 */
#include "platform/gtk/file_dialogs.hpp"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/web_view_window.hpp"
#include "platform/log/log.hpp"

namespace quorvel::platform::gtk {
namespace {

GtkFileChooserAction action_of(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::PickFolder:
            return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        case FileDialogKind::SaveFile:
            return GTK_FILE_CHOOSER_ACTION_SAVE;
        case FileDialogKind::OpenFile:
            break;
    }
    // OpenFile leaves the switch for this line, so a kind outside the enumeration gets a defined
    // action too.
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// The chosen file's local path; nothing for an address that is no path.
FileDialogAnswer chosen_path(GtkFileChooser* chooser) {
    auto file = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
    if (!file) return std::nullopt;
    char* path = g_file_get_path(file.get());
    if (path == nullptr) return std::nullopt;
    // The path copies the characters, so GLib's string can be freed before the return.
    std::filesystem::path chosen(path);
    g_free(path);
    return chosen;
}

}  // namespace

// One dialog from show() until its end. The owner is a plain back pointer, and the id is this
// entry's key in open_.
struct GtkFileDialogs::Open {
    GtkFileDialogs* owner;
    std::uint64_t id;
    std::function<void(FileDialogAnswer)> done;
    GObjectPtr<GtkFileChooserNative> dialog;
    // Empty for a dialog without a parent. Otherwise our reference keeps the widget's instance
    // valid for parent_destroyed, even while GTK is destroying it.
    GObjectPtr<GtkWidget> parent;
    // Declared last: disconnected before the objects go.
    SignalConnection response;
    SignalConnection parent_destroyed;
};

void GtkFileDialogs::prefer_a_running_portal() {
    // A variable that is set to anything, even to 0 or to nothing, counts as a choice already
    // made.
    if (g_getenv("GTK_USE_PORTAL") != nullptr) return;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return;
    // Running, not merely activatable: a portal started for us could take
    // D-Bus's whole activation time to fail where no desktop backs it.
    GVariant* answer =
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    // A failed call, or no reply within 1000 milliseconds, leaves the variable unset.
    if (answer == nullptr) return;
    gboolean running = FALSE;
    g_variant_get(answer, "(b)", &running);
    g_variant_unref(answer);
    if (running) g_setenv("GTK_USE_PORTAL", "1", FALSE);
}

GtkFileDialogs::GtkFileDialogs() = default;

GtkFileDialogs::~GtkFileDialogs() {
    // Whoever waits learns from the dropped callbacks that no answer comes.
    for (auto& [id, open] : open_) {
        // Both handlers go first, so destroying the dialog cannot lead to finish(), which would
        // erase from the map under this loop.
        open->response.disconnect();
        open->parent_destroyed.disconnect();
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open->dialog.get()));
    }
}

void GtkFileDialogs::show(FileDialogSpec spec, std::function<void(FileDialogAnswer)> done) {
    GtkWidget* parent = nullptr;
    if (spec.parent) {
        // A parent of another window class gives null here and is answered like a closed window.
        auto* window = dynamic_cast<WebViewWindow*>(spec.parent.get());
        parent = window != nullptr ? window->gtk_window() : nullptr;
        // The window has closed already: so has its dialog.
        if (parent == nullptr) return done(std::nullopt);
    }

    auto open = std::make_unique<Open>();
    open->owner = this;
    open->id = next_id_++;
    open->done = std::move(done);
    open->dialog = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        spec.title ? spec.title->c_str() : nullptr, parent != nullptr ? GTK_WINDOW(parent) : nullptr,
        action_of(spec.kind), nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(open->dialog.get()), TRUE);
    for (const FileFilter& wanted : spec.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        // Extensions come without their dot: "png" becomes the pattern "*.png".
        for (const std::string& extension : wanted.extensions) {
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    if (spec.directory) gtk_file_chooser_set_current_folder(chooser, spec.directory->c_str());
    if (spec.file_name) gtk_file_chooser_set_current_name(chooser, spec.file_name->c_str());

    // Taken before the move below. The state stays at the same heap address when the map takes
    // ownership, so the handlers' pointer remains good.
    Open* raw = open.get();
    open->response = connect(open->dialog.get(), "response", &GtkFileDialogs::on_response, raw);
    if (parent != nullptr) {
        open->parent = GObjectPtr<GtkWidget>::share(parent);
        open->parent_destroyed = connect(parent, "destroy", &GtkFileDialogs::on_parent_destroyed, raw);
    }
    // Filed before the dialog is shown, so that finish() can find it for any response.
    open_.emplace(raw->id, std::move(open));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(raw->dialog.get()));
}

void GtkFileDialogs::finish(std::uint64_t id, FileDialogAnswer answer) {
    auto found = open_.find(id);
    // The first ending removes the entry, so a second one stops here and the callback runs at most
    // once.
    if (found == open_.end()) return;
    // Out of the map before the callback runs, so that the callback may call show() again; the
    // local owner keeps the state alive until this function returns.
    std::unique_ptr<Open> open = std::move(found->second);
    open_.erase(found);
    open->response.disconnect();
    open->parent_destroyed.disconnect();
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open->dialog.get()));
    open->done(std::move(answer));
}

void GtkFileDialogs::on_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
    auto* open = static_cast<Open*>(data);
    try {
        FileDialogAnswer answer;
        // Cancelling or closing the dialog leaves the answer empty.
        if (response == GTK_RESPONSE_ACCEPT) answer = chosen_path(GTK_FILE_CHOOSER(dialog));
        // finish() frees the state, so nothing may read `open` after this call.
        open->owner->finish(open->id, std::move(answer));
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("file dialog failed: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "file dialog failed");
    }
}

void GtkFileDialogs::on_parent_destroyed(GtkWidget*, gpointer data) noexcept {
    auto* open = static_cast<Open*>(data);
    try {
        open->owner->finish(open->id, std::nullopt);
    } catch (...) {
        log::error(log::kPlatform, "closing a file dialog failed");
    }
}

}  // namespace quorvel::platform::gtk

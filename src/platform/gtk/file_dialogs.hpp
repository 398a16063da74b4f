#pragma once

// The native file dialogs on GTK: GtkFileChooserNative, which goes through
// the desktop's portal where one runs and shows GTK's own chooser otherwise.
// Main thread only.

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/file_dialogs.hpp"

namespace quorvel::platform::gtk {

class GtkFileDialogs final : public FileDialogs {
public:
    // Before GTK starts: GTK 3 goes through the portal only when asked to
    // (GTK_USE_PORTAL=1), so ask it to when the variable is unset and a
    // portal runs on the session bus. The variable set either way wins.
    static void prefer_a_running_portal();

    GtkFileDialogs();
    ~GtkFileDialogs() override;
    GtkFileDialogs(const GtkFileDialogs&) = delete;
    GtkFileDialogs& operator=(const GtkFileDialogs&) = delete;

    // Modal for its parent window; a dialog whose window goes ends with no
    // answer.
    void show(FileDialogSpec spec, std::function<void(FileDialogAnswer)> done) override;

private:
    struct Open;
    void finish(std::uint64_t id, FileDialogAnswer answer);

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer open) noexcept;
    static void on_parent_destroyed(GtkWidget* parent, gpointer open) noexcept;

    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Open>> open_;
};

}  // namespace quorvel::platform::gtk

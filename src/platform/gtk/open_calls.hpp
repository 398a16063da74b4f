#pragma once

// The addresses of the Open calls that reach the application over the
// session bus, exactly as they were sent. GLib hands the "open" signal
// GFiles, and a GFile made from a file address forgets the address's host:
// file://elsewhere/a names the local /a. The run event must carry the
// addresses themselves.

#include <gio/gio.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"

namespace quorvel::platform::gtk {

class OpenCalls {
public:
    // Starts watching the messages that reach `bus`.
    explicit OpenCalls(GDBusConnection* bus);
    ~OpenCalls();
    OpenCalls(const OpenCalls&) = delete;
    OpenCalls& operator=(const OpenCalls&) = delete;

    // The addresses of the "open" signal's `files`, in their order: those of
    // the oldest recorded call that names these files (older calls that
    // named others are forgotten), else each file's own address. Main
    // thread.
    std::vector<std::string> addresses_of(GFile** files, int count);

private:
    static GDBusMessage* filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer self) noexcept;
    void record(GDBusMessage* message);

    GObjectPtr<GDBusConnection> bus_;
    guint filter_id_ = 0;
    std::mutex mutex_;
    std::deque<std::vector<std::string>> calls_;
};

// Each file's own address.
std::vector<std::string> file_addresses(GFile** files, int count);

}  // namespace quorvel::platform::gtk

/*
 * Matches two views of the same Open call. The bus filter sees the raw message on GDBus's thread,
 * before the call is dispatched, and queues its address strings; the main thread later brings the
 * GFiles of the "open" signal and takes the matching strings out. The queue, guarded by mutex_, is
 * where the two threads meet. When nothing in it matches, the addresses are derived from the
 * GFiles.
 */
#include "platform/gtk/open_calls.hpp"

#include <cstring>
#include <exception>
#include <memory>

namespace quorvel::platform::gtk {
namespace {

// Calls whose "open" signal never came (a call GLib refused) are dropped
// once this many wait.
constexpr std::size_t kKeptCalls = 32;

bool is_open_call(GDBusMessage* message) {
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
    const char* member = g_dbus_message_get_member(message);
    const char* interface = g_dbus_message_get_interface(message);
    if (member == nullptr || interface == nullptr || std::strcmp(member, "Open") != 0) return false;
    // The desktop's own interface, and GApplication's.
    return std::strcmp(interface, "org.freedesktop.Application") == 0 ||
           std::strcmp(interface, "org.gtk.Application") == 0;
}

bool names_files(const std::vector<std::string>& addresses, GFile** files, int count) {
    if (addresses.size() != static_cast<std::size_t>(count)) return false;
    for (int i = 0; i < count; ++i) {
        auto named = GObjectPtr<GFile>::adopt(g_file_new_for_uri(addresses[i].c_str()));
        if (!g_file_equal(named.get(), files[i])) return false;
    }
    return true;
}

}  // namespace

OpenCalls::OpenCalls(GDBusConnection* bus) : bus_(GObjectPtr<GDBusConnection>::share(bus)) {
    filter_id_ = g_dbus_connection_add_filter(bus_.get(), &OpenCalls::filter, this, nullptr);
}

OpenCalls::~OpenCalls() {
    // Once this returns, no filter call is running or will run.
    g_dbus_connection_remove_filter(bus_.get(), filter_id_);
}

GDBusMessage* OpenCalls::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) noexcept {
    // On GDBus's own thread; the message passes on unchanged.
    if (incoming && is_open_call(message)) {
        try {
            static_cast<OpenCalls*>(self)->record(message);
        } catch (const std::exception&) {
            // Without its record the call's files give their own addresses.
        }
    }
    // The filter owns the message it is given and must hand it back; returning null would swallow
    // the call.
    return message;
}

void OpenCalls::record(GDBusMessage* message) {
    GVariant* body = g_dbus_message_get_body(message);
    // Both interfaces put the array of addresses first in the body, so the later arguments need no
    // check.
    if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(body) < 1) return;
    const std::unique_ptr<GVariant, decltype(&g_variant_unref)> uris(g_variant_get_child_value(body, 0),
                                                                     &g_variant_unref);
    if (!g_variant_is_of_type(uris.get(), G_VARIANT_TYPE_STRING_ARRAY)) return;
    gsize count = 0;
    // Only the array is freed: the strings belong to `uris` and are copied while it is still
    // alive.
    const std::unique_ptr<const gchar*, decltype(&g_free)> texts(g_variant_get_strv(uris.get(), &count), &g_free);
    std::vector<std::string> addresses(texts.get(), texts.get() + count);
    if (addresses.empty()) return;
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(addresses));
    if (calls_.size() > kKeptCalls) calls_.pop_front();
}

std::vector<std::string> OpenCalls::addresses_of(GFile** files, int count) {
    // With A, B and C queued and the files of B given, A is discarded, B is returned and C stays
    // for the next signal. A search without a match empties the queue.
    for (;;) {
        std::vector<std::string> call;
        {
            // The lock covers only the removal, so the bus thread does not wait while files are
            // compared.
            std::lock_guard lock(mutex_);
            if (calls_.empty()) break;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        if (names_files(call, files, count)) return call;
    }
    return file_addresses(files, count);
}

std::vector<std::string> file_addresses(GFile** files, int count) {
    std::vector<std::string> own;
    own.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char* uri = g_file_get_uri(files[i]);
        // A missing address becomes an empty string, which keeps the result in step with `files`.
        own.emplace_back(uri != nullptr ? uri : "");
        g_free(uri);
    }
    return own;
}

}  // namespace quorvel::platform::gtk

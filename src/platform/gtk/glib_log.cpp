#include "platform/gtk/glib_log.hpp"

#include <glib.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log/log.hpp"
#include "platform/text/utf8.hpp"

namespace quorvel::platform::gtk {
namespace {

// Enough for what GTK and WebKit say while they start.
constexpr std::size_t kHeldLimit = 64;

struct HeldRecord {
    log::Level level;
    std::string message;
};

// Records from before the shell's log exists. Never destroyed: the process
// ends without running static destructors, and GLib may log from any
// thread until then.
struct StartUp {
    std::mutex lock;
    bool holding = true;
    std::vector<HeldRecord> records;
};

StartUp& start_up() {
    static StartUp state;
    return state;
}

std::optional<log::Level> facade_level(GLogLevelFlags flags) {
    switch (flags & G_LOG_LEVEL_MASK) {
        case G_LOG_LEVEL_ERROR:
        case G_LOG_LEVEL_CRITICAL:
            return log::Level::Error;
        case G_LOG_LEVEL_WARNING:
            return log::Level::Warn;
        case G_LOG_LEVEL_MESSAGE:
            return log::Level::Info;
        default:
            return std::nullopt;
    }
}

std::string_view field_text(const GLogField& field) {
    const auto* text = static_cast<const char*>(field.value);
    if (text == nullptr) return {};
    return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

// "Domain: message", as GLib's own writer names the domain; the message
// alone when the record has none.
std::string message_of(const GLogField* fields, gsize count) {
    std::string_view domain;
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = field_text(fields[i]);
        if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = field_text(fields[i]);
    }
    std::string text = domain.empty() ? std::string() : std::string(domain) + ": ";
    text += message;
    return to_utf8_lossy(text);
}

void hold_if_starting(log::Level level, std::string message) {
    StartUp& state = start_up();
    std::lock_guard guard(state.lock);
    if (state.holding && state.records.size() < kHeldLimit) state.records.push_back({level, std::move(message)});
}

// GLib hands a record made while this writer runs on the same thread to its
// fallback writer, so nothing the sink does can come back here; and no lock
// of ours is held while the facade writes.
GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) noexcept {
    try {
        if (const auto level = facade_level(flags)) {
            std::string message = message_of(fields, count);
            if (log::would_log(*level)) {
                log::submit(*level, log::kPlatform, message);
                return G_LOG_WRITER_HANDLED;
            }
            hold_if_starting(*level, std::move(message));
        }
    } catch (...) {
        // Out of memory: GLib's own writer still has its say below.
    }
    return g_log_writer_default(flags, fields, count, nullptr);
}

}  // namespace

void route_glib_log() noexcept {
    // GLib refuses a second writer; the static's one-time start keeps to one.
    static const bool installed = (g_log_set_writer_func(&write_record, nullptr, nullptr), true);
    static_cast<void>(installed);
}

void release_start_up_glib_records() noexcept {
    std::vector<HeldRecord> held;
    {
        StartUp& state = start_up();
        std::lock_guard guard(state.lock);
        state.holding = false;
        held.swap(state.records);
    }
    try {
        for (const HeldRecord& record : held) {
            log::write(record.level, log::kPlatform, std::string_view(record.message));
        }
    } catch (...) {
        // The records were on standard error already.
    }
}

}  // namespace quorvel::platform::gtk

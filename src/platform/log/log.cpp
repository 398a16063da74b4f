#include "platform/log/log.hpp"

#include <mutex>

namespace quorvel::log {
namespace {

// The sink is set once and never removed, so readers need no lock after
// seeing it published. It is never destroyed either: threads that nobody
// joins (the engine's output reader) may log until the process ends, after
// static destructors have run.
std::atomic<Sink*> g_sink{nullptr};
std::atomic<int> g_max_level{static_cast<int>(Level::Off)};
std::mutex g_install_mutex;

}  // namespace

bool set_sink(std::unique_ptr<Sink> sink) {
    std::lock_guard lock(g_install_mutex);
    if (g_sink.load(std::memory_order_relaxed) != nullptr) return false;
    g_sink.store(sink.release(), std::memory_order_release);
    return true;
}

void set_max_level(Level level) { g_max_level.store(static_cast<int>(level), std::memory_order_relaxed); }

bool would_log(Level level) noexcept {
    return level != Level::Off && static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed);
}

void submit(Level level, std::string_view target, std::string_view message) {
    Sink* sink = g_sink.load(std::memory_order_acquire);
    if (sink == nullptr) return;
    const Metadata metadata{level, target};
    if (!sink->enabled(metadata)) return;
    sink->write(Record{metadata, message});
}

}  // namespace quorvel::log

#pragma once

// The logging facade: one process-wide sink and one maximum level. Nothing is
// written before a sink is installed, and a record below the maximum level is
// dropped before its message is formatted.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvel::log {

// Ordered from most to least severe; `Off` as a maximum lets nothing pass.
enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Metadata {
    Level level;
    std::string_view target;
};

struct Record {
    Metadata metadata;
    std::string_view message;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual bool enabled(const Metadata& metadata) const = 0;
    virtual void write(const Record& record) = 0;
    virtual void flush() = 0;
};

// Installs the process's one sink. A second call is refused: the sink handed
// over is released at once and false is returned.
bool set_sink(std::unique_ptr<Sink> sink);
void set_max_level(Level level);
bool would_log(Level level) noexcept;

// Hands an already formatted record to the sink, if one is installed.
void submit(Level level, std::string_view target, std::string_view message);

// `message` is either text or a callable that makes it; the callable runs only
// when the record passes the level filter.
template <class Message>
void write(Level level, std::string_view target, Message&& message) {
    if (!would_log(level)) return;
    if constexpr (std::is_invocable_v<Message>) {
        const std::string text = std::forward<Message>(message)();
        submit(level, target, text);
    } else {
        submit(level, target, std::string_view(message));
    }
}

template <class M> void error(std::string_view target, M&& m) { write(Level::Error, target, std::forward<M>(m)); }
template <class M> void warn(std::string_view target, M&& m) { write(Level::Warn, target, std::forward<M>(m)); }
template <class M> void info(std::string_view target, M&& m) { write(Level::Info, target, std::forward<M>(m)); }
template <class M> void debug(std::string_view target, M&& m) { write(Level::Debug, target, std::forward<M>(m)); }
template <class M> void trace(std::string_view target, M&& m) { write(Level::Trace, target, std::forward<M>(m)); }

// Log targets of the shell's own code.
inline constexpr std::string_view kLib = "quorvel_desktop_lib";
inline constexpr std::string_view kEngine = "quorvel_desktop_lib::engine";
// The window shell's own components.
inline constexpr std::string_view kPlatform = "quorvel_platform";

}  // namespace quorvel::log

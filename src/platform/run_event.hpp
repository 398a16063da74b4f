#pragma once

// Run events of the application and window events, both of which a handler
// may hold back.

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/window.hpp"

namespace quorvel::platform {

class App;

// The exit code of the restart after an update, whose exit cannot be held
// back.
inline constexpr int kRestartExitCode = 2147483647;

class ExitRequested {
public:
    ExitRequested(int code, bool can_prevent) : code_(code), can_prevent_(can_prevent) {}
    int code() const noexcept { return code_; }
    // Holds the exit back; the restart after an update cannot be held.
    void prevent() noexcept { prevented_ = can_prevent_; }
    bool prevented() const noexcept { return prevented_; }

private:
    int code_;
    bool can_prevent_;
    bool prevented_ = false;
};

// Addresses the desktop asked the application to open.
struct OpenedUrls {
    std::vector<std::string> urls;
};

using RunEvent = std::variant<ExitRequested, OpenedUrls>;
using RunEventHandler = std::function<void(App& app, RunEvent& event)>;

// For the backends, on the main thread: hands `event` to `handler`, if any.
// A handler that throws is logged.
void deliver_run_event(App& app, const RunEventHandler& handler, RunEvent& event);

// For the backends, on the main thread: hands an exit request with `code` to
// `handler` and tells whether the exit goes through (nobody held it back;
// nobody can when `can_prevent` is false). A handler that throws is logged
// and holds nothing back.
bool exit_goes_through(App& app, const RunEventHandler& handler, int code, bool can_prevent = true);

class CloseRequested {
public:
    void prevent() noexcept { prevented_ = true; }
    bool prevented() const noexcept { return prevented_; }

private:
    bool prevented_ = false;
};

using WindowEvent = std::variant<CloseRequested>;
using WindowEventHandler = std::function<void(App& app, Window& window, WindowEvent& event)>;

}  // namespace quorvel::platform

#pragma once

// A window with its one web view, as the system's code sees it. Its label
// is read from any thread, and script evaluation is posted from any thread
// and never awaited. Everything else belongs to the main thread, where it is
// answered at once: a task reaches it through `MainThread::ask`, a thread
// outside the runtime through `MainThread::call`; anywhere else it ends the
// program.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/window_facts.hpp"

namespace quorvel::platform {

class Window {
public:
    virtual ~Window() = default;

    // Any thread.
    virtual const std::string& label() const noexcept = 0;

    // Main thread. The address the web view shows now; empty when it cannot
    // tell. A closed window is not focused and shows nothing.
    virtual std::optional<std::string> url() const = 0;
    virtual bool is_focused() const = 0;
    // Its title, place, size and states; an error once it is closed.
    virtual Result<WindowFacts> facts() const = 0;

    // Main thread; each fails once the window is closed.
    virtual Status focus() = 0;
    virtual Status unminimize() = 0;
    virtual Status set_title(const std::string& title) = 0;
    // Maximizes the window, or restores it when it is maximized.
    virtual Status toggle_maximize() = 0;
    // Raises a close request, exactly like the user closing the window.
    virtual Status close() = 0;

    // Any thread. Runs `script` in the page; its outcome is not reported.
    virtual void eval(std::string script) = 0;
};

using WindowPtr = std::shared_ptr<Window>;

// What one window answers in a snapshot of all of them (`App::window_infos`).
struct WindowInfo {
    std::string label;
    std::optional<std::string> url;
    bool focused = false;
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// Main thread: what each of `windows` answers now.
inline std::vector<WindowInfo> infos_of(const std::vector<WindowPtr>& windows) {
    std::vector<WindowInfo> infos;
    infos.reserve(windows.size());
    for (const WindowPtr& window : windows) infos.push_back({window->label(), window->url(), window->is_focused()});
    return infos;
}

}  // namespace quorvel::platform

#pragma once

// A window with its one web view, as the system's code sees it. Every
// operation may be called from any thread: questions hop to the main thread
// and wait for the answer, script evaluation is posted and never awaited.

#include <memory>
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "platform/window_facts.hpp"

namespace quorvel::platform {

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const noexcept = 0;

    // The address the web view shows now; empty when it cannot tell.
    virtual std::optional<std::string> url() const = 0;
    virtual bool is_focused() const = 0;
    // Its title, place, size and states; an error once it is closed.
    virtual Result<WindowFacts> facts() const = 0;

    virtual Status focus() = 0;
    virtual Status unminimize() = 0;
    virtual Status set_title(const std::string& title) = 0;
    // Maximizes the window, or restores it when it is maximized.
    virtual Status toggle_maximize() = 0;
    // Raises a close request, exactly like the user closing the window.
    virtual Status close() = 0;
    // Runs `script` in the page; its outcome is not reported.
    virtual void eval(std::string script) = 0;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace quorvel::platform

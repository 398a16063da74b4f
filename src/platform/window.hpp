#pragma once

// A window with its one web view, as the system's code sees it. Every
// operation may be called from any thread: questions hop to the main thread
// and wait for the answer, script evaluation is posted and never awaited.

#include <memory>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace quorvel::platform {

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const noexcept = 0;

    // The address the web view shows now; empty when it cannot tell.
    virtual std::optional<std::string> url() const = 0;
    virtual bool is_focused() const = 0;

    virtual Status focus() = 0;
    virtual Status unminimize() = 0;
    virtual Status set_title(const std::string& title) = 0;
    // Raises a close request, exactly like the user closing the window.
    virtual Status close() = 0;
    // Runs `script` in the page; its outcome is not reported.
    virtual void eval(std::string script) = 0;
};

using WindowPtr = std::shared_ptr<Window>;

// One open web-view window as a snapshot taken on the main thread.
struct WindowInfo {
    std::string label;
    std::optional<std::string> url;
    bool focused = false;
};

}  // namespace quorvel::platform

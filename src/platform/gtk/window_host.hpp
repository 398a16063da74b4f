#pragma once

// What a window needs from the application that hosts it, on the main
// thread: the GTK objects it is built into, the context, and where its page
// calls and events go.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/main_thread.hpp"
#include "platform/page_call.hpp"
#include "platform/run_event.hpp"

namespace quorvel::platform {
struct Context;
}

namespace quorvel::platform::gtk {

class WindowHost {
public:
    virtual MainThread& main_thread() = 0;
    virtual const Context& context() const = 0;
    virtual GtkApplication* application() const noexcept = 0;
    virtual WebKitWebContext* web_context() const noexcept = 0;
    // The exit has gone through: windows are destroyed without a close request.
    virtual bool exiting() const noexcept = 0;
    virtual void deliver(PageCall call) = 0;
    virtual void window_event(Window& window, WindowEvent& event) = 0;
    virtual void window_destroyed(const std::string& label) = 0;

protected:
    ~WindowHost() = default;
};

}  // namespace quorvel::platform::gtk

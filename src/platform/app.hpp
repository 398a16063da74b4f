#pragma once

// The application as the system's code sees it: its windows, shared state,
// main thread, runtime and path service. Reached from any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/menu.hpp"
#include "platform/page_call.hpp"
#include "platform/result.hpp"
#include "platform/run_event.hpp"
#include "platform/state_registry.hpp"
#include "platform/window.hpp"
#include "platform/window_spec.hpp"

namespace quorvel::runtime {
class Runtime;
}

namespace quorvel::platform {

struct Context;

class App {
public:
    virtual ~App() = default;

    virtual MainThread& main_thread() = 0;
    virtual runtime::Runtime& runtime() = 0;
    virtual StateRegistry& state() = 0;
    virtual const Context& context() const = 0;
    // The process's arguments, the program path first, as the bytes given.
    virtual const std::vector<std::string>& launch_args() const = 0;

    virtual std::vector<WindowPtr> windows() = 0;
    virtual WindowPtr window(std::string_view label) = 0;
    // Main thread only: every open web-view window, with the address its web
    // view shows now and whether it has the focus.
    virtual std::vector<WindowInfo> window_infos() = 0;
    // Builds a window; from another thread it is built on the main thread
    // while the caller waits.
    virtual Result<WindowPtr> build_window(WindowSpec spec) = 0;

    // Sets the menu bar of the whole application, shown in every window; it
    // replaces any bar set before.
    virtual Status set_menu(MenuBar bar) = 0;
    // The handler of the bar's custom items.
    virtual void on_menu_event(MenuEventHandler handler) = 0;

    // Raises an exit request, which the run-event handler may hold back.
    virtual void request_exit(int code) = 0;

    // The path service.
    virtual Result<std::filesystem::path> data_dir() = 0;
    virtual Result<std::filesystem::path> downloads_dir() = 0;
    virtual Result<std::filesystem::path> resource_dir() = 0;

    // Runs the event loop; the process ends when it ends.
    [[noreturn]] virtual void run(RunEventHandler on_run_event) = 0;
};

// Handles a granted page-command call; false when the command is unknown.
using CommandHandler = std::function<bool(App& app, PageCall& call)>;
// Runs once on the main thread when the event loop is ready.
using SetupHook = std::function<Status(App& app)>;

}  // namespace quorvel::platform

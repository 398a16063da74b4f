#pragma once

// The application as the system's code sees it: its windows, shared state,
// main thread, runtime and path service. Reached from any thread, but for
// `window_infos`.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/components.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/known_folder.hpp"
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
    // Main thread only: one snapshot of every open web-view window, in label
    // order. A task takes it in one hop:
    // `co_await app.main_thread().ask([&app] { return app.window_infos(); })`.
    virtual std::vector<WindowInfo> window_infos() = 0;
    // Builds a window; from another thread it is built on the main thread
    // while the caller waits (a task asks it through `MainThread::ask`
    // instead, so that it holds no worker meanwhile).
    virtual Result<WindowPtr> build_window(WindowSpec spec) = 0;

    // Sets the menu bar of the whole application, shown in every window; it
    // replaces any bar set before.
    virtual Status set_menu(MenuBar bar) = 0;
    // The handler of the bar's custom items.
    virtual void on_menu_event(MenuEventHandler handler) = 0;

    // Raises an exit request on the event loop, which the run-event handler
    // may hold back. One that goes through destroys every window without a
    // close request and ends the loop with `code`.
    virtual void request_exit(int code) = 0;
    // Raises the exit request with kRestartExitCode, which nothing holds
    // back; once the event loop has ended, the executable at
    // `executable_path` runs again with the arguments of this process.
    virtual void restart() = 0;

    // The components registered with the builder.
    virtual const Components& components() const = 0;
    // The native file dialogs; null unless registered.
    virtual FileDialogs* file_dialogs() = 0;

    // The path service.
    virtual Result<std::filesystem::path> data_dir() = 0;
    virtual Result<std::filesystem::path> downloads_dir() = 0;
    virtual Result<std::filesystem::path> resource_dir() = 0;
    // The executable this process was started from, as it was at start.
    virtual Result<std::filesystem::path> executable_path() = 0;
    virtual Result<std::filesystem::path> known_folder(KnownFolder folder) = 0;

    // Runs the event loop; the process ends when it ends.
    [[noreturn]] virtual void run(RunEventHandler on_run_event) = 0;
};

// Handles a granted page-command call, which it then owns; gives the call
// back untouched when it does not know the command.
using CommandHandler = std::function<std::optional<PageCall>(App& app, PageCall call)>;
// Runs once on the main thread when the event loop is ready.
using SetupHook = std::function<Status(App& app)>;

}  // namespace quorvel::platform

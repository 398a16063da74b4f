#pragma once

// The application on GTK: a GtkApplication whose windows each hold one
// WebKitWebView, the main-thread executor on its loop, the runtime, the exit
// requests that the run-event handler may hold back, and the single
// instance: GApplication uniqueness on the session bus, under the bundle
// identifier.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_builder.hpp"
#include "platform/context/context.hpp"
#include "platform/gtk/file_dialogs.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_main_thread.hpp"
#include "platform/gtk/open_calls.hpp"
#include "platform/gtk/window_host.hpp"
#include "platform/os/process_image.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::platform::gtk {

class WebViewWindow;

class GtkApp final : public App, public WindowHost {
    struct Token {
        explicit Token() = default;
    };

public:
    // On the thread that becomes the main thread.
    static Result<std::unique_ptr<GtkApp>> create(AppSettings settings, Context context);
    GtkApp(Token, AppSettings settings, Context context);
    ~GtkApp() override;
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;

    MainThread& main_thread() override { return main_thread_; }
    runtime::Runtime& runtime() override { return *runtime_; }
    StateRegistry& state() override { return *settings_.state; }
    const Context& context() const override { return context_; }
    const std::vector<std::string>& launch_args() const override { return settings_.args; }

    std::vector<WindowPtr> windows() override;
    WindowPtr window(std::string_view label) override;
    std::vector<WindowInfo> window_infos() override;
    Result<WindowPtr> build_window(WindowSpec spec) override;

    Status set_menu(MenuBar bar) override;
    void on_menu_event(MenuEventHandler handler) override;
    void request_exit(int code) override;
    void restart() override;

    const Components& components() const override { return settings_.components; }
    FileDialogs* file_dialogs() override { return dialogs_.get(); }

    Result<std::filesystem::path> data_dir() override;
    Result<std::filesystem::path> downloads_dir() override;
    Result<std::filesystem::path> resource_dir() override;
    Result<std::filesystem::path> executable_path() override;
    Result<std::filesystem::path> known_folder(KnownFolder folder) override;

    [[noreturn]] void run(RunEventHandler on_run_event) override;

    // What the windows need, on the main thread.
    GtkApplication* application() const noexcept override { return application_.get(); }
    WebKitWebContext* web_context() const noexcept override { return web_context_.get(); }
    bool exiting() const noexcept override { return exiting_; }
    void deliver(PageCall call) override;
    void window_event(Window& window, WindowEvent& event) override;
    void window_destroyed(const std::string& label) override;

private:
    Result<WindowPtr> build_on_main(WindowSpec spec);
    std::shared_ptr<WebViewWindow> window_of(WebKitWebView* view);
    void raise_exit_request(int code, bool can_prevent);
    void quit(int code);
    // Runs the start-up hook the first time the application is asked to do
    // anything: its own launch, or, started as a bus service, the first
    // call it receives.
    void ensure_set_up();
    void second_launch(std::vector<std::string> args, std::string cwd);
    [[noreturn]] void start_again();
    void add_actions();
    void run_standard(StandardItem item);

    static void on_startup(GApplication* application, gpointer self) noexcept;
    static int on_command_line(GApplication* application, GApplicationCommandLine* line, gpointer self) noexcept;
    static void on_activate(GApplication* application, gpointer self) noexcept;
    static void on_open(GApplication* application, GFile** files, gint count, gchar* hint, gpointer self) noexcept;
    static void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer self) noexcept;
    static void on_menu_action(GSimpleAction* action, GVariant* parameter, gpointer self) noexcept;
    static void on_standard_action(GSimpleAction* action, GVariant* parameter, gpointer self) noexcept;

    GtkMainThread main_thread_;
    AppSettings settings_;
    Context context_;
    RunEventHandler on_run_event_;
    MenuEventHandler on_menu_event_;  // main thread only
    std::unique_ptr<runtime::Runtime> runtime_;
    GObjectPtr<GtkApplication> application_;
    GObjectPtr<WebKitWebContext> web_context_;
    std::unique_ptr<OpenCalls> open_calls_;
    // Why a single instance runs alone: the session bus cannot be reached.
    std::optional<std::string> lone_reason_;
    std::unique_ptr<GtkFileDialogs> dialogs_;
    // What this process was started as, read before anything can replace
    // the executable.
    Result<ProcessImage> image_ = fail("not read yet");

    // Main thread only.
    bool set_up_ = false;
    bool exiting_ = false;
    bool restarting_ = false;
    int exit_code_ = 0;

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<WebViewWindow>, std::less<>> windows_;

    GObjectPtr<GMenu> menu_bar_;
    std::vector<GObjectPtr<GSimpleAction>> actions_;
    // Declared last, so they are disconnected before what they connect to.
    std::vector<SignalConnection> signals_;
};

}  // namespace quorvel::platform::gtk

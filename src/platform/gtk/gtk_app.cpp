/*
 * Runs the application on GTK's main loop, from registration to the end of the process. create()
 * starts GTK, connects the application's signals and registers it; run() then enters the loop,
 * where the first launch signal runs the setup hook and later ones are passed on as further
 * launches or opened files. Building windows and changing menus goes through main_thread_, while
 * windows_mutex_ guards the window map. An exit passes from request_exit() or restart() through
 * raise_exit_request() to quit(), after which run() ends or replaces the process and does not
 * return.
 */
#include "platform/gtk/gtk_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>

#include "platform/gtk/downloads.hpp"
#include "platform/gtk/glib_log.hpp"
#include "platform/gtk/menu_model.hpp"
#include "platform/gtk/path_service.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/web_view_window.hpp"
#include "platform/log/log.hpp"
#include "platform/os/stop_program.hpp"
#include "platform/page_api/page_commands.hpp"

namespace quorvel::platform::gtk {
namespace {

constexpr unsigned kRuntimeWorkers = 4;
constexpr unsigned kBlockingThreads = 8;

// The icon holds kIconSide rows of RGBA pixels, four bytes each and without padding: a side of 32
// would mean rows of 128 bytes and 4096 bytes in all. The pixbuf keeps its own reference to the
// bytes, so ours can be dropped at once.
void set_default_icon(const WindowIcon& icon) {
    GBytes* pixels = g_bytes_new(icon.data(), icon.size());
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide,
                                                                         kIconSide, static_cast<int>(kIconSide * 4)));
    g_bytes_unref(pixels);
    gtk_window_set_default_icon(pixbuf.get());
}

// Ends the process with `code` at once. Nothing is torn down: web processes
// end with their connection, the log writes each line through at once, and
// runtime threads may still be inside blocking work that must not delay the
// exit.
[[noreturn]] void end_process(int code) {
    // _exit skips the flushing that a normal exit does, so stdio's buffers are written out here.
    std::fflush(nullptr);
    ::_exit(code);
}

// The message of a GLib error, which is freed.
std::string take_message(GError* error) {
    // Copied before the error is freed. A null error is allowed and gives the fallback text.
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

}  // namespace

// The order of the steps matters: the log writer and the portal variable must be in place before
// GTK starts, and the signals must be connected before the application registers.
Result<std::unique_ptr<GtkApp>> GtkApp::create(AppSettings settings, Context context) {
    route_glib_log();
    if (!context.assets) return fail("the context has no packaged-asset store");
    const std::string id = context.config.identifier;
    // An id needs at least two parts joined by a dot: "org.example.App" passes, "App" does not.
    // gtk_application_new requires a valid one.
    if (!g_application_id_is_valid(id.c_str())) return fail("\"" + id + "\" is not a valid application id");
    if (settings.components.file_dialogs) GtkFileDialogs::prefer_a_running_portal();
    // Unlike gtk_init, this reports a missing display instead of ending the process, so the caller
    // gets an error it can show.
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

    auto app = std::make_unique<GtkApp>(Token{}, std::move(settings), std::move(context));
    try {
        app->runtime_ = std::make_unique<runtime::Runtime>(kRuntimeWorkers, kBlockingThreads);
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start the runtime: ") + e.what());
    }
    // Arguments come as a command line, so that a later launch's reach the
    // running instance as they were given, with its working folder; Open
    // requests are taken too, as the desktop sends them for files.
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_HANDLES_OPEN);
    // Without a second_instance handler nobody could take a later launch, so each launch then runs
    // as an application of its own.
    const bool single = static_cast<bool>(app->settings_.second_instance);
    if (!single) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    app->application_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(id.c_str(), flags));
    if (app->settings_.components.file_dialogs) app->dialogs_ = std::make_unique<GtkFileDialogs>();
    // Looked up once and kept for executable_path() and start_again(). A failure is kept as well
    // and surfaces only when one of them needs the image.
    app->image_ = current_process_image();

    GtkApp* self = app.get();
    GApplication* application = G_APPLICATION(self->application_.get());
    // Registering raises "startup" from within g_application_register, so a handler connected
    // later would miss it. The handlers' data pointer stays good when `app` is returned, since
    // only the owning pointer moves.
    app->signals_.push_back(connect(application, "startup", &GtkApp::on_startup, self));
    app->signals_.push_back(connect(application, "command-line", &GtkApp::on_command_line, self));
    app->signals_.push_back(connect(application, "activate", &GtkApp::on_activate, self));
    app->signals_.push_back(connect(application, "open", &GtkApp::on_open, self));
    app->add_actions();

    if (single) {
        // The connection GApplication registers on, which is the process's
        // one session connection; without it the application runs alone.
        GError* error = nullptr;
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
            app->open_calls_ = std::make_unique<OpenCalls>(bus);
            g_object_unref(bus);
        } else {
            // Kept rather than logged, because the setup hook has not run yet; ensure_set_up()
            // logs it afterwards.
            app->lone_reason_ = take_message(error);
        }
    }
    // Registering tells whether an instance already runs; only the first
    // one starts up (web context, icon), a later one hands its launch over.
    GError* error = nullptr;
    // In the first instance on_startup() has run by the time this returns; in a later one it does
    // not run at all.
    if (!g_application_register(application, nullptr, &error)) {
        return fail("cannot register the application: " + take_message(error));
    }
    return app;
}

GtkApp::GtkApp(Token, AppSettings settings, Context context)
    : settings_(std::move(settings)), context_(std::move(context)) {}

GtkApp::~GtkApp() {
    // The handlers carry `this` as their data, so they are disconnected before anything they use
    // is taken down.
    signals_.clear();
    // windows() returns a copy, so a window may leave windows_ while this loop runs, and the mutex
    // is not held during destroy().
    for (const WindowPtr& window : windows()) static_cast<WebViewWindow&>(*window).destroy();
    main_thread_.close();
    // Before the rest of the application and the shared state: no task may
    // run into them, nor a task parked on the shared state outlive its loop.
    runtime_.reset();
}

// Copies the shared pointers under the lock. Callers can then use the windows without holding it,
// and a window that leaves the map meanwhile stays alive as long as the copy.
std::vector<WindowPtr> GtkApp::windows() {
    std::lock_guard lock(windows_mutex_);
    std::vector<WindowPtr> all;
    all.reserve(windows_.size());
    for (const auto& [label, window] : windows_) all.push_back(window);
    return all;
}

WindowPtr GtkApp::window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

// Finds the window by the identity of its web view; null when the view belongs to no listed
// window.
std::shared_ptr<WebViewWindow> GtkApp::window_of(WebKitWebView* view) {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, window] : windows_) {
        if (window->web_view() == view) return window;
    }
    return nullptr;
}

std::vector<WindowInfo> GtkApp::window_infos() {
    main_thread_.require_current("App::window_infos");
    return infos_of(windows());
}

Result<WindowPtr> GtkApp::build_window(WindowSpec spec) {
    // The lambda takes `spec` by reference, which works because call() waits for its result.
    // flatten() merges a failure of the call itself with a failure of the build into one Result.
    return flatten(main_thread_.call([this, &spec] { return build_on_main(std::move(spec)); }));
}

Result<WindowPtr> GtkApp::build_on_main(WindowSpec spec) {
    // quit() sets this flag before it destroys the windows, so a build that was still queued
    // cannot add a window to an application on its way out.
    if (exiting_) return fail("the application is exiting");
    if (window(spec.label)) return fail("a window with the label \"" + spec.label + "\" already exists");
    auto built = WebViewWindow::create(*this, std::move(spec));
    if (!built) return fail(built.error());
    std::shared_ptr<WebViewWindow> window = std::move(built).value();
    {
        std::lock_guard lock(windows_mutex_);
        windows_.emplace(window->label(), window);
    }
    // Shown only after it is in the map, so that lookups find it while it appears, and after the
    // lock is released, since those lookups take the same mutex.
    window->show();
    return WindowPtr(window);
}

void GtkApp::window_destroyed(const std::string& label) {
    bool last = false;
    {
        std::lock_guard lock(windows_mutex_);
        windows_.erase(label);
        // Read under the same lock as the erase. With windows "a" and "b", the end of "a" leaves
        // one and changes nothing else; the end of "b" then asks for an exit.
        last = windows_.empty();
    }
    // quit() has set exiting_ before it destroys windows, so the last of them does not ask for a
    // second exit.
    if (last && !exiting_) request_exit(0);
}

void GtkApp::deliver(PageCall call) { deliver_page_call(*this, settings_.commands, std::move(call)); }

void GtkApp::window_event(Window& window, WindowEvent& event) {
    if (settings_.window_events) settings_.window_events(*this, window, event);
}

void GtkApp::add_actions() {
    auto add = [this](GSimpleAction* made, auto* handler) {
        // The action map takes a reference of its own. Ours, kept in actions_, makes sure that the
        // instance outlives its signal connection.
        auto action = GObjectPtr<GSimpleAction>::adopt(made);
        g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(action.get()));
        signals_.push_back(connect(action.get(), "activate", handler, this));
        actions_.push_back(std::move(action));
    };
    // The menu action serves the custom items, told apart by the string it carries. The standard
    // ones carry no parameter and are told apart by their names.
    add(g_simple_action_new(kMenuAction, G_VARIANT_TYPE_STRING), &GtkApp::on_menu_action);
    for (const StandardAction& standard : standard_actions()) {
        add(g_simple_action_new(standard.action, nullptr), &GtkApp::on_standard_action);
    }
}

Status GtkApp::set_menu(MenuBar bar) {
    return main_thread_.call([this, &bar] {
        menu_bar_ = make_menu_model(bar);
        gtk_application_set_menubar(application_.get(), G_MENU_MODEL(menu_bar_.get()));
    });
}

// The handler is replaced on the main thread, where on_menu_action() reads it, so it needs no
// lock.
void GtkApp::on_menu_event(MenuEventHandler handler) {
    (void)main_thread_.call([this, &handler] { on_menu_event_ = std::move(handler); });
}

void GtkApp::run_standard(StandardItem item) {
    if (item == StandardItem::Quit) {
        // An ordinary exit request, so that the pages are asked first.
        request_exit(0);
        return;
    }
    // The other items act on the window last focused and its web view.
    GtkWindow* window = gtk_application_get_active_window(application_.get());
    // With no active window there is nothing to act on.
    if (window == nullptr) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    // Editing commands apply only when the window's direct child is a web view; otherwise they do
    // nothing.
    auto edit = [child](const char* command) {
        if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(child), command);
        }
    };
    // Null until the window is realized; the full-screen item then takes it as not full screen.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    switch (item) {
        case StandardItem::Cut:
            edit(WEBKIT_EDITING_COMMAND_CUT);
            break;
        case StandardItem::Copy:
            edit(WEBKIT_EDITING_COMMAND_COPY);
            break;
        case StandardItem::Paste:
            edit(WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case StandardItem::SelectAll:
            edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case StandardItem::FullScreen:
            // The state is asked of GDK rather than remembered, so the item also toggles correctly
            // when the window manager changed it.
            if (surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
                gtk_window_unfullscreen(window);
            } else {
                gtk_window_fullscreen(window);
            }
            break;
        case StandardItem::Minimize:
            gtk_window_iconify(window);
            break;
        case StandardItem::Zoom:
            if (gtk_window_is_maximized(window)) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
            break;
        default:  // the items that have no action here
            break;
    }
}

void GtkApp::request_exit(int code) {
    // A post that is refused means the loop has ended. No handler can be asked then, so the
    // process ends with the code at once.
    if (main_thread_.post([this, code] { raise_exit_request(code, true); })) return;
    log::error(log::kPlatform, [] { return std::string("failed to exit: ") + kLoopEnded; });
    end_process(code);
}

void GtkApp::restart() {
    // Takes the same path as an exit, except that the request cannot be prevented.
    if (main_thread_.post([this] { raise_exit_request(kRestartExitCode, false); })) return;
    log::error(log::kPlatform, [] { return std::string("failed to restart: ") + kLoopEnded; });
    end_process(kRestartExitCode);
}

void GtkApp::raise_exit_request(int code, bool can_prevent) {
    // The first exit that goes through wins: requests still queued behind it change neither the
    // code nor the restart choice.
    if (exiting_) return;
    // The run-event handler may refuse a preventable request; the application then goes on as
    // before, even with no window left.
    if (!exit_goes_through(*this, on_run_event_, code, can_prevent)) return;
    // Only restart() passes false for can_prevent, so an exit that cannot be prevented is a
    // restart.
    restarting_ = !can_prevent;
    quit(code);
}

void GtkApp::quit(int code) {
    // Set before the windows go, because window_destroyed() and build_on_main() test it.
    exiting_ = true;
    exit_code_ = code;
    // Destroyed directly, so no window raises a close request of its own.
    for (const WindowPtr& window : windows()) static_cast<WebViewWindow&>(*window).destroy();
    // Ends the loop in spite of the hold taken in ensure_set_up(), and g_application_run() returns
    // to run().
    g_application_quit(G_APPLICATION(application_.get()));
}

Result<std::filesystem::path> GtkApp::data_dir() { return user_data_dir(context_.config.identifier); }

Result<std::filesystem::path> GtkApp::downloads_dir() { return user_downloads_dir(); }

Result<std::filesystem::path> GtkApp::resource_dir() { return bundle_resource_dir(); }

Result<std::filesystem::path> GtkApp::executable_path() {
    if (!image_) return fail(image_.error());
    return image_->executable;
}

Result<std::filesystem::path> GtkApp::known_folder(KnownFolder folder) {
    return gtk::known_folder(folder, context_.config.identifier);
}

void GtkApp::run(RunEventHandler on_run_event) {
    // Stored before the loop starts, since on_open() and raise_exit_request() use it from there.
    on_run_event_ = std::move(on_run_event);
    std::vector<char*> argv;
    // One place more than there are arguments, for the closing null: two arguments make three
    // entries, while the count passed on stays two. The entries point into settings_.args, which
    // must not change while the loop runs.
    argv.reserve(settings_.args.size() + 1);
    for (std::string& arg : settings_.args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // In a later instance this hands the launch over and returns the status
    // the running one gave it; in the first it runs the loop until the exit.
    const int status =
        g_application_run(G_APPLICATION(application_.get()), static_cast<int>(settings_.args.size()), argv.data());
    // The loop has returned, so work posted by other threads from here on is to be refused rather
    // than left waiting.
    main_thread_.close();
    if (restarting_) start_again();
    // The status counts only when no exit went through here, as in a later instance that handed
    // its launch over.
    end_process(exiting_ ? exit_code_ : status);
}

void GtkApp::start_again() {
    // The executable's path now holds whatever was installed there.
    std::fflush(nullptr);
    // A successful exec does not return, so whatever comes back is the reason for the failure. It
    // also discards unwritten stdio buffers, hence the flush before it.
    const std::string failure = image_ ? exec_image(*image_) : image_.error();
    log::error(log::kPlatform, [&] { return "failed to restart: " + failure; });
    end_process(exit_code_);
}

// Called by each of the three launch signals, as any of them may come first: a command line, an
// activation or a request to open files.
void GtkApp::ensure_set_up() {
    if (set_up_) return;
    // Set before the hook runs, so that a launch signal arriving during the hook does not start it
    // again.
    set_up_ = true;
    // Windows come and go; only an exit that goes through ends the loop.
    g_application_hold(G_APPLICATION(application_.get()));
    if (settings_.setup) {
        // The failure is only noted in the handlers below, so that the held start-up records are
        // released before the program is stopped.
        std::optional<std::string> failure;
        try {
            Status done = settings_.setup(*this);
            if (!done) failure = done.error();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown failure";
        }
        // The setup hook has set up the shell's log, if it could.
        release_start_up_glib_records();
        if (failure) stop_program("quorvel: start-up failed: " + *failure);
    }
    if (lone_reason_) {
        log::warn(log::kPlatform, [&] {
            return "no session bus (" + *lone_reason_ + "); running as a lone instance, later launches start their own";
        });
    }
}

void GtkApp::second_launch(std::vector<std::string> args, std::string cwd) {
    if (settings_.second_instance) settings_.second_instance(*this, std::move(args), std::move(cwd));
}

// Raised while create() registers the application, so the web context and the icon are ready
// before the loop starts.
void GtkApp::on_startup(GApplication*, gpointer data) noexcept {
    // Only in the first instance.
    auto* self = static_cast<GtkApp*>(data);
    self->web_context_ = make_web_context(*self->context_.assets, self->context_.config.content_security_policy);
    set_default_icon(self->context_.default_icon);
    // One connection covers the downloads of the whole context; on_download_started() finds the
    // window each belongs to.
    self->signals_.push_back(connect(self->web_context_.get(), "download-started", &GtkApp::on_download_started, self));
}

// Called from GLib's C code, which an exception must not cross, so failures are logged here and
// the launch is given up.
int GtkApp::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) noexcept {
    auto* self = static_cast<GtkApp*>(data);
    try {
        // The first command line is this process's own launch.
        self->ensure_set_up();
        // This process's own arguments are in settings_ already; only a launch handed over by
        // another process is passed on.
        if (!g_application_command_line_get_is_remote(line)) return 0;
        int count = 0;
        // Frees the array and its strings on every way out, also when copying them throws.
        const std::unique_ptr<gchar*, decltype(&g_strfreev)> arguments(
            g_application_command_line_get_arguments(line, &count), &g_strfreev);
        // Each argument as the bytes that launch was given.
        std::vector<std::string> args(arguments.get(), arguments.get() + count);
        const gchar* cwd = g_application_command_line_get_cwd(line);
        // A launch whose folder is unknown is passed on with an empty one.
        self->second_launch(std::move(args), cwd != nullptr ? cwd : "");
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("a later launch was lost: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "a later launch was lost");
    }
    // The later process ends with this status once this returns.
    return 0;
}

void GtkApp::on_activate(GApplication*, gpointer data) noexcept {
    // Reached only over the bus: the desktop starting its entry.
    auto* self = static_cast<GtkApp*>(data);
    try {
        // If the activation is what started this process, it only runs the setup. After that it
        // counts as a later launch, with no arguments and no folder.
        if (!self->set_up_) return self->ensure_set_up();
        self->second_launch({}, {});
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("a later launch was lost: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "a later launch was lost");
    }
}

void GtkApp::on_open(GApplication*, GFile** files, gint count, gchar*, gpointer data) noexcept {
    auto* self = static_cast<GtkApp*>(data);
    try {
        // The files may be the reason this process was started, so the setup must come before
        // their event.
        self->ensure_set_up();
        // OpenCalls exists only in single-instance mode with a session bus; otherwise the
        // addresses come from the GFile objects alone.
        std::vector<std::string> addresses =
            self->open_calls_ ? self->open_calls_->addresses_of(files, count) : file_addresses(files, count);
        RunEvent event = OpenedUrls{std::move(addresses)};
        deliver_run_event(*self, self->on_run_event_, event);
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("files to open were lost: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "files to open were lost");
    }
}

void GtkApp::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    auto* self = static_cast<GtkApp*>(data);
    // A download that belongs to none of our windows is not watched here.
    if (auto window = self->window_of(webkit_download_get_web_view(download))) watch_download(download, window);
}

void GtkApp::on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data) noexcept {
    auto* self = static_cast<GtkApp*>(data);
    // Until a handler is set, menu choices are dropped.
    if (!self->on_menu_event_ || parameter == nullptr) return;
    try {
        self->on_menu_event_(*self, g_variant_get_string(parameter, nullptr));
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("menu-event handler failed: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "menu-event handler failed");
    }
}

void GtkApp::on_standard_action(GSimpleAction* action, GVariant*, gpointer data) noexcept {
    // All standard items share this handler, so the action's name is looked up in the table that
    // add_actions() registered them from.
    const std::string_view name = g_action_get_name(G_ACTION(action));
    for (const StandardAction& standard : standard_actions()) {
        if (name == standard.action) static_cast<GtkApp*>(data)->run_standard(standard.item);
    }
}

}  // namespace quorvel::platform::gtk

namespace quorvel::platform {

// Callable only on an expiring builder, because the settings are moved out of it.
Result<std::unique_ptr<App>> AppBuilder::build(Context context) && {
    auto app = gtk::GtkApp::create(std::move(settings_), std::move(context));
    if (!app) return fail(app.error());
    return std::unique_ptr<App>(std::move(app).value());
}

}  // namespace quorvel::platform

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
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace

Result<std::unique_ptr<GtkApp>> GtkApp::create(AppSettings settings, Context context) {
    route_glib_log();
    if (!context.assets) return fail("the context has no packaged-asset store");
    const std::string id = context.config.identifier;
    if (!g_application_id_is_valid(id.c_str())) return fail("\"" + id + "\" is not a valid application id");
    if (settings.components.file_dialogs) GtkFileDialogs::prefer_a_running_portal();
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

    auto app = std::make_unique<GtkApp>(Token{}, std::move(settings), std::move(context));
    try {
        app->runtime_ = std::make_unique<runtime::Runtime>(kRuntimeWorkers, kBlockingThreads);
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start the runtime: ") + e.what());
    }
    app->application_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
    app->web_context_ = make_web_context(*app->context_.assets, app->context_.config.content_security_policy);
    if (app->settings_.components.file_dialogs) app->dialogs_ = std::make_unique<GtkFileDialogs>();
    app->image_ = current_process_image();
    set_default_icon(app->context_.default_icon);

    GtkApp* self = app.get();
    app->signals_.push_back(connect(self->application_.get(), "startup", &GtkApp::on_startup, self));
    app->signals_.push_back(connect(self->application_.get(), "activate", &GtkApp::on_activate, self));
    app->signals_.push_back(connect(self->web_context_.get(), "download-started", &GtkApp::on_download_started, self));
    app->add_actions();
    return app;
}

GtkApp::GtkApp(Token, AppSettings settings, Context context)
    : settings_(std::move(settings)), context_(std::move(context)) {}

GtkApp::~GtkApp() {
    signals_.clear();
    for (const WindowPtr& window : windows()) static_cast<WebViewWindow&>(*window).destroy();
    main_thread_.close();
    // Before the rest of the application and the shared state: no task may
    // run into them, nor a task parked on the shared state outlive its loop.
    runtime_.reset();
}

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
    return flatten(main_thread_.call([this, &spec] { return build_on_main(std::move(spec)); }));
}

Result<WindowPtr> GtkApp::build_on_main(WindowSpec spec) {
    if (exiting_) return fail("the application is exiting");
    if (window(spec.label)) return fail("a window with the label \"" + spec.label + "\" already exists");
    auto built = WebViewWindow::create(*this, std::move(spec));
    if (!built) return fail(built.error());
    std::shared_ptr<WebViewWindow> window = std::move(built).value();
    {
        std::lock_guard lock(windows_mutex_);
        windows_.emplace(window->label(), window);
    }
    window->show();
    return WindowPtr(window);
}

void GtkApp::window_destroyed(const std::string& label) {
    bool last = false;
    {
        std::lock_guard lock(windows_mutex_);
        windows_.erase(label);
        last = windows_.empty();
    }
    if (last && !exiting_) request_exit(0);
}

void GtkApp::deliver(PageCall call) { deliver_page_call(*this, settings_.commands, std::move(call)); }

void GtkApp::window_event(Window& window, WindowEvent& event) {
    if (settings_.window_events) settings_.window_events(window, event);
}

void GtkApp::add_actions() {
    auto add = [this](GSimpleAction* made, auto* handler) {
        auto action = GObjectPtr<GSimpleAction>::adopt(made);
        g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(action.get()));
        signals_.push_back(connect(action.get(), "activate", handler, this));
        actions_.push_back(std::move(action));
    };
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

void GtkApp::on_menu_event(MenuEventHandler handler) {
    (void)main_thread_.call([this, &handler] { on_menu_event_ = std::move(handler); });
}

void GtkApp::run_standard(StandardItem item) {
    if (item == StandardItem::Quit) {
        // Ends the application directly: no exit request is raised.
        quit(0);
        return;
    }
    // The other items act on the window last focused and its web view.
    GtkWindow* window = gtk_application_get_active_window(application_.get());
    if (window == nullptr) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    auto edit = [child](const char* command) {
        if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(child), command);
        }
    };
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
    if (main_thread_.post([this, code] { raise_exit_request(code, true); })) return;
    log::error(log::kPlatform, [] { return std::string("failed to exit: ") + kLoopEnded; });
    end_process(code);
}

void GtkApp::restart() {
    if (main_thread_.post([this] { raise_exit_request(kRestartExitCode, false); })) return;
    log::error(log::kPlatform, [] { return std::string("failed to restart: ") + kLoopEnded; });
    end_process(kRestartExitCode);
}

void GtkApp::raise_exit_request(int code, bool can_prevent) {
    if (exiting_) return;
    if (!exit_goes_through(*this, on_run_event_, code, can_prevent)) return;
    restarting_ = !can_prevent;
    quit(code);
}

void GtkApp::quit(int code) {
    exiting_ = true;
    exit_code_ = code;
    // Destroyed directly, so no window raises a close request of its own.
    for (const WindowPtr& window : windows()) static_cast<WebViewWindow&>(*window).destroy();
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
    on_run_event_ = std::move(on_run_event);
    g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
    main_thread_.close();
    if (restarting_) start_again();
    end_process(exit_code_);
}

void GtkApp::start_again() {
    // The executable's path now holds whatever was installed there.
    std::fflush(nullptr);
    const std::string failure = image_ ? exec_image(*image_) : image_.error();
    log::error(log::kPlatform, [&] { return "failed to restart: " + failure; });
    end_process(exit_code_);
}

void GtkApp::on_startup(GApplication* application, gpointer) noexcept {
    // Windows come and go; only an exit that goes through ends the loop.
    g_application_hold(application);
}

void GtkApp::on_activate(GApplication*, gpointer data) noexcept {
    auto* self = static_cast<GtkApp*>(data);
    if (self->set_up_) return;
    self->set_up_ = true;
    std::optional<std::string> failure;
    try {
        if (self->settings_.setup) {
            if (Status done = self->settings_.setup(*self); !done) failure = done.error();
        }
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    // The setup hook has set up the shell's log, if it could.
    release_start_up_glib_records();
    if (failure) stop_program("quorvel: start-up failed: " + *failure);
}

void GtkApp::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    auto* self = static_cast<GtkApp*>(data);
    if (auto window = self->window_of(webkit_download_get_web_view(download))) watch_download(download, window);
}

void GtkApp::on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data) noexcept {
    auto* self = static_cast<GtkApp*>(data);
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
    const std::string_view name = g_action_get_name(G_ACTION(action));
    for (const StandardAction& standard : standard_actions()) {
        if (name == standard.action) static_cast<GtkApp*>(data)->run_standard(standard.item);
    }
}

}  // namespace quorvel::platform::gtk

namespace quorvel::platform {

Result<std::unique_ptr<App>> AppBuilder::build(Context context) && {
    auto app = gtk::GtkApp::create(std::move(settings_), std::move(context));
    if (!app) return fail(app.error());
    return std::unique_ptr<App>(std::move(app).value());
}

}  // namespace quorvel::platform

/*
 * Builds a GTK window around one web view and turns the signals of both into calls on the host and
 * on the hooks of the WindowSpec. `create` first puts the object under shared ownership and then
 * runs `build`, which connects the signals and starts the first load last. The static handlers get
 * the raw object pointer, so the connections must be dropped before the object dies. `closed_`
 * turns true once, in `on_destroy`, and `while_open`, `evaluate` and the queries test it before
 * they touch a widget. Exceptions from hooks are caught and logged inside the handlers, which are
 * noexcept and called from C.
 */
#include "platform/gtk/web_view_window.hpp"

#include <cmath>
#include <exception>

#include "platform/context/context.hpp"
#include "platform/gtk/main_thread_owned.hpp"
#include "platform/gtk/page_channel.hpp"
#include "platform/gtk/window_facts_reader.hpp"
#include "platform/gtk/window_host.hpp"
#include "platform/log/log.hpp"
#include "platform/page_api/global_page_api.hpp"
#include "platform/page_api/page_api.hpp"
#include "platform/page_api/page_commands.hpp"

namespace quorvel::platform::gtk {
namespace {

// Rounds to the nearest whole number, halves away from zero: 800.4 gives 800 and 800.5 gives 801.
int points(double logical) { return static_cast<int>(std::lround(logical)); }

// Adds a script that runs in the top frame only, before the page's own scripts. An empty `world`
// puts it among the page's globals; a named one gives it globals of its own over the same
// document.
void add_page_script(WebKitUserContentManager* content, const PageScript& script) {
    WebKitUserScript* user_script =
        script.world.empty() ? webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
                             : webkit_user_script_new_for_world(
                                   script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, script.world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    // The content manager holds its own reference, so the one from the constructor is dropped here
    // or it would leak.
    webkit_user_script_unref(user_script);
}

// Logs the exception being handled; called from inside a catch block.
void log_failure(const char* what) {
    // Rethrowing recovers the exception's type, so one function can serve every catch (...) block.
    // With no exception being handled, `throw;` would end the process.
    try {
        throw;
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string(what) + " failed: " + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, [&] { return std::string(what) + " failed"; });
    }
}

}  // namespace

Result<std::shared_ptr<WebViewWindow>> WebViewWindow::create(WindowHost& app, WindowSpec spec) {
    auto window = main_thread_owned(app.main_thread(), std::make_unique<WebViewWindow>(Token{}, app, std::move(spec)));
    // The one failure in `build` comes before the GTK window is made, so dropping the object on
    // that path leaves no widget to destroy.
    if (Status built = window->build(); !built) return fail(built.error());
    return window;
}

// `label_` is declared before `spec_`, so it is copied while `spec` is still whole. Swapping the
// two declarations would read the label after the move.
WebViewWindow::WebViewWindow(Token, WindowHost& app, WindowSpec spec)
    : app_(app), label_(spec.label), spec_(std::move(spec)) {}

WebViewWindow::~WebViewWindow() {
    // Must come first: destroying the widget emits "destroy", and `on_destroy` would call
    // shared_from_this on an object with no owner left. That throws, and in a noexcept handler it
    // would end the process.
    signals_.clear();
    if (window_ && !closed_) gtk_widget_destroy(window_.get());
}

Status WebViewWindow::build() {
    // The scripts and the message handler go into the content manager before the view exists, so
    // the first page loaded already has them.
    content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const PageScript& script : injected_page_scripts(app_.context())) add_page_script(content_.get(), script);
    const std::string handler(kPageApiHandler);
    const std::string world(kPageApiWorld);
    // A plain handler: one with reply holds the web engine's JavaScript
    // context until the answer, which may come long after.
    if (!webkit_user_content_manager_register_script_message_handler_in_world(content_.get(), handler.c_str(),
                                                                              world.c_str())) {
        return fail("cannot register the page-command handler");
    }

    // Both properties can be set only at construction, hence g_object_new with the two of them
    // instead of setters afterwards.
    view_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(), "user-content-manager", content_.get(), nullptr)));
    // GTK keeps toplevels alive until they are destroyed; this is a
    // reference of our own beside that one.
    window_ = GObjectPtr<GtkWidget>::share(gtk_application_window_new(app_.application()));
    GtkWindow* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, spec_.title.c_str());
    // The label is the window's role too, by which it is told apart from
    // outside the program.
    gtk_window_set_role(window, label_.c_str());
    gtk_window_set_default_size(window, points(spec_.inner_size.width), points(spec_.inner_size.height));
    // The minimum is asked of the view, not the window, so it bounds the page area itself and the
    // window adds whatever else it must hold.
    if (spec_.min_inner_size) {
        gtk_widget_set_size_request(GTK_WIDGET(view_.get()), points(spec_.min_inner_size->width),
                                    points(spec_.min_inner_size->height));
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_.get()));

    // Each handler gets `this` as a plain pointer that keeps nothing alive; the stored connections
    // are what end its use.
    signals_.push_back(connect(window_.get(), "delete-event", &WebViewWindow::on_delete, this));
    signals_.push_back(connect(window_.get(), "destroy", &WebViewWindow::on_destroy, this));
    signals_.push_back(connect(view_.get(), "decide-policy", &WebViewWindow::on_decide_policy, this));
    signals_.push_back(connect(view_.get(), "notify::title", &WebViewWindow::on_title, this));
    signals_.push_back(connect(view_.get(), "web-process-terminated", &WebViewWindow::on_web_process_terminated, this));
    // The part after "::" picks out one handler's messages, so it must be the very name registered
    // above, or no page message arrives.
    const std::string message_signal = "script-message-received::" + handler;
    signals_.push_back(connect(content_.get(), message_signal.c_str(), &WebViewWindow::on_page_message, this));

    // Loading comes last, so even the first navigation passes through `on_decide_policy`.
    webkit_web_view_load_uri(view_.get(), address_text(spec_.address).c_str());
    return {};
}

// Shows the view along with the window, as `build` shows neither. There is no test of `closed_`
// here, so call it only while the window is open.
void WebViewWindow::show() { gtk_widget_show_all(window_.get()); }

void WebViewWindow::destroy() {
    // GTK emits "destroy" during this call, so `closed_` is already set when it returns and a
    // second call does nothing.
    if (!closed_) gtk_widget_destroy(window_.get());
}

template <class F>
Status WebViewWindow::while_open(std::string_view what, F fn) {
    // The thread check precedes the read of `closed_`, a plain bool that belongs to the main
    // thread. Success means that `fn` ran, not that the window manager has done what was asked.
    app_.main_thread().require_current(what);
    if (closed_) return fail("the window is closed");
    fn(GTK_WINDOW(window_.get()));
    return {};
}

std::optional<std::string> WebViewWindow::url() const {
    app_.main_thread().require_current("Window::url");
    // WebKit gives null while nothing has been loaded, so a closed window and an empty one both
    // answer nullopt. The text is copied because it belongs to the view and changes with
    // navigation.
    const char* uri = closed_ ? nullptr : webkit_web_view_get_uri(view_.get());
    if (uri == nullptr) return std::nullopt;
    return std::string(uri);
}

bool WebViewWindow::is_focused() const {
    app_.main_thread().require_current("Window::is_focused");
    return !closed_ && gtk_window_is_active(GTK_WINDOW(window_.get())) == TRUE;
}

Result<WindowFacts> WebViewWindow::facts() const {
    app_.main_thread().require_current("Window::facts");
    if (closed_) return fail("the window is closed");
    return read_window_facts(GTK_WINDOW(window_.get()), GTK_WIDGET(view_.get()));
}

Status WebViewWindow::focus() {
    return while_open("Window::focus", [](GtkWindow* window) { gtk_window_present(window); });
}

Status WebViewWindow::unminimize() {
    return while_open("Window::unminimize", [](GtkWindow* window) { gtk_window_deiconify(window); });
}

Status WebViewWindow::set_title(const std::string& title) {
    return while_open("Window::set_title",
                      [&title](GtkWindow* window) { gtk_window_set_title(window, title.c_str()); });
}

Status WebViewWindow::toggle_maximize() {
    return while_open("Window::toggle_maximize", [](GtkWindow* window) {
        if (gtk_window_is_maximized(window)) {
            gtk_window_unmaximize(window);
        } else {
            gtk_window_maximize(window);
        }
    });
}

// Returns before the outcome is known: GTK sends the delete event later from the main loop, and a
// handler may still prevent the close through `on_delete`.
Status WebViewWindow::close() {
    // The same delete event as the window manager's close button.
    return while_open("Window::close", [](GtkWindow* window) { gtk_window_close(window); });
}

// Can be called off the main thread. The posted task owns a reference, so the window object
// outlives the wait; whether it is closed is tested when the task runs. The caller does not learn
// if the script was dropped.
void WebViewWindow::eval(std::string script) {
    (void)app_.main_thread().post(
        [self = shared_from_this(), script = std::move(script)] { self->evaluate(script, {}); });
}

void WebViewWindow::evaluate(const std::string& script, std::string_view world) {
    if (closed_) return;
    // A string_view need not end in a null character, which the C call needs for the world's name.
    // The script is passed with its length instead.
    const std::string world_name(world);
    // No callback: its result would be made in the web engine's JavaScript
    // context, and nothing here needs it.
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()),
                                        world.empty() ? nullptr : world_name.c_str(), nullptr, nullptr, nullptr,
                                        nullptr);
}

// Without a hook the download goes on; a hook that throws counts as a refusal. The event is passed
// by reference, so the hook can change it.
bool WebViewWindow::download_event(DownloadEvent& event) {
    if (!spec_.download) return true;
    try {
        return spec_.download(*this, event);
    } catch (...) {
        log_failure("download hook");
        return false;
    }
}

gboolean WebViewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
    auto* self = static_cast<WebViewWindow*>(data);
    // FALSE lets GTK's default handler destroy the window. During the exit no one is asked, so a
    // handler cannot hold it up.
    if (self->app_.exiting()) return FALSE;
    WindowEvent event = CloseRequested();
    try {
        self->app_.window_event(*self, event);
    } catch (...) {
        log_failure("window-event handler");
    }
    // TRUE keeps the window open. Handlers may mark the event but must leave a CloseRequested in
    // it, since std::get throws on any other alternative. After a handler that threw, whatever it
    // had marked by then still counts.
    return std::get<CloseRequested>(event).prevented() ? TRUE : FALSE;
}

void WebViewWindow::on_destroy(GtkWidget*, gpointer data) noexcept {
    // The registry may hold the last reference; keep this alive until done.
    std::shared_ptr<WebViewWindow> self = static_cast<WebViewWindow*>(data)->shared_from_this();
    // Set before the host is told, so a call the host makes back into this window finds it closed
    // and leaves the destroyed widget alone.
    self->closed_ = true;
    // This also drops the connection being served right now; GObject keeps its closure alive until
    // the handler returns.
    self->signals_.clear();
    try {
        self->app_.window_destroyed(self->label_);
    } catch (...) {
        log_failure("closing the window");
    }
}

gboolean WebViewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer data) noexcept {
    auto* self = static_cast<WebViewWindow*>(data);
    // Requests for a new window are judged like navigations: a refused one
    // never reaches the web view's create signal.
    const bool navigation =
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // FALSE leaves the decision to WebKit's own handling. That covers response decisions, and
    // every decision when the spec has no navigation hook.
    if (!navigation || !self->spec_.navigation) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Starts as a refusal, so a missing address or a hook that throws blocks the navigation.
    bool allowed = false;
    try {
        allowed = uri != nullptr && self->spec_.navigation(uri);
    } catch (...) {
        log_failure("navigation hook");
    }
    if (allowed) return FALSE;
    // Ignoring cancels the request, and TRUE tells WebKit that the decision is made, so its
    // default handler does not run as well.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void WebViewWindow::on_title(WebKitWebView* view, GParamSpec*, gpointer data) noexcept {
    auto* self = static_cast<WebViewWindow*>(data);
    if (!self->spec_.title_changed) return;
    // The title is null when the page has none, which the hook sees as an empty string. The GTK
    // window's title stays as it was unless the hook sets it.
    const char* title = webkit_web_view_get_title(view);
    try {
        self->spec_.title_changed(*self, title != nullptr ? title : "");
    } catch (...) {
        log_failure("title hook");
    }
}

// The web process's own output goes to its standard error; this is what the
// shell's log learns of its end.
void WebViewWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                              gpointer data) noexcept {
    // Only logs: the window stays open and nothing here reloads the page.
    auto* self = static_cast<WebViewWindow*>(data);
    try {
        const std::string process = "the web process of window \"" + self->label_ + "\" ";
        switch (reason) {
            case WEBKIT_WEB_PROCESS_CRASHED:
                log::error(log::kPlatform, process + "crashed");
                break;
            case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
                log::error(log::kPlatform, process + "exceeded its memory limit");
                break;
            // Ended on request through WebKit's API, so it is logged as information and not as an
            // error.
            case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
                log::info(log::kPlatform, process + "was ended by the shell");
                break;
        }
    } catch (...) {
        // Out of memory for the line; nothing else to do here.
    }
}

void WebViewWindow::on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                    gpointer data) noexcept {
    auto* self = static_cast<WebViewWindow*>(data);
    // Passes an owning reference, so the receiver can keep the window object past this handler.
    // `message` is only lent for the length of the signal.
    receive_page_call(self->app_, self->shared_from_this(), message);
}

}  // namespace quorvel::platform::gtk

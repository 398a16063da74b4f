#pragma once

// A GtkApplicationWindow holding one WebKitWebView, with the hooks of its
// WindowSpec. The GTK objects live on the main thread, and so do the Window
// operations but `label` and `eval`. Neither copied nor moved: signal
// handlers point at it, and they are disconnected before it goes.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/window_spec.hpp"

namespace quorvel::platform::gtk {

class WindowHost;

class WebViewWindow final : public Window, public std::enable_shared_from_this<WebViewWindow> {
    struct Token {
        explicit Token() = default;
    };

public:
    // Main thread. The window is made but not yet shown.
    static Result<std::shared_ptr<WebViewWindow>> create(WindowHost& app, WindowSpec spec);
    WebViewWindow(Token, WindowHost& app, WindowSpec spec);
    ~WebViewWindow() override;
    WebViewWindow(const WebViewWindow&) = delete;
    WebViewWindow& operator=(const WebViewWindow&) = delete;

    const std::string& label() const noexcept override { return label_; }
    std::optional<std::string> url() const override;
    bool is_focused() const override;
    Result<WindowFacts> facts() const override;
    Status focus() override;
    Status unminimize() override;
    Status set_title(const std::string& title) override;
    Status toggle_maximize() override;
    Status close() override;
    void eval(std::string script) override;

    // Main thread.
    WebKitWebView* web_view() const noexcept { return view_.get(); }
    // The GTK window; null once it is destroyed.
    GtkWidget* gtk_window() const noexcept { return closed_ ? nullptr : window_.get(); }
    void show();
    // Runs `script` in the top frame, in the script world `world` (empty:
    // the page's own), unless the window is closed.
    void evaluate(const std::string& script, std::string_view world);
    // Destroys the window without a close request.
    void destroy();
    // Hands a download event to the download hook; whether it may go on.
    bool download_event(DownloadEvent& event);
    bool has_download_hook() const noexcept { return static_cast<bool>(spec_.download); }

private:
    Status build();
    // Runs `fn` while the window is open; `what` names the operation.
    template <class F>
    Status while_open(std::string_view what, F fn);

    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self) noexcept;
    static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) noexcept;
    static void on_title(WebKitWebView* view, GParamSpec* property, gpointer self) noexcept;
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) noexcept;
    static void on_page_message(WebKitUserContentManager* content, WebKitJavascriptResult* message,
                                gpointer self) noexcept;

    WindowHost& app_;
    const std::string label_;
    WindowSpec spec_;

    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<GtkWidget> window_;
    // Main thread only: set once the GTK window is destroyed.
    bool closed_ = false;
    // Declared last, so they are disconnected before the objects go.
    std::vector<SignalConnection> signals_;
};

}  // namespace quorvel::platform::gtk

#include "platform/gtk/page_channel.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/context/context.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/main_thread_owned.hpp"
#include "platform/gtk/web_view_window.hpp"
#include "platform/gtk/window_host.hpp"
#include "platform/log/log.hpp"

namespace quorvel::platform::gtk {
namespace {

using nlohmann::json;

// The bridge's side of one call, answered at most once on the main thread.
class BridgeReply {
public:
    BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>::share(context)) {}
    ~BridgeReply() { webkit_script_message_reply_unref(reply_); }
    BridgeReply(const BridgeReply&) = delete;
    BridgeReply& operator=(const BridgeReply&) = delete;

    // {ok, value} as JSON text, which the bridge hands to the page.
    void answer(bool ok, const json& value) {
        const std::string text =
            json{{"ok", ok}, {"value", value}}.dump(-1, ' ', false, json::error_handler_t::replace);
        auto result = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, result.get());
    }

private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
};

struct BridgeMessage {
    std::string command;
    json args;
    std::string url;
};

// {command, args, url} as the bridge sends it.
std::optional<BridgeMessage> parse_message(JSCValue* message) {
    if (!jsc_value_is_string(message)) return std::nullopt;
    char* text = jsc_value_to_string(message);
    json parsed = json::parse(text, nullptr, false);
    g_free(text);
    if (!parsed.is_object()) return std::nullopt;
    auto command = parsed.find("command");
    auto url = parsed.find("url");
    if (command == parsed.end() || !command->is_string() || url == parsed.end() || !url->is_string()) {
        return std::nullopt;
    }
    auto args = parsed.find("args");
    return BridgeMessage{command->get<std::string>(), args == parsed.end() ? json() : std::move(*args),
                         url->get<std::string>()};
}

}  // namespace

void receive_page_call(WindowHost& app, std::shared_ptr<WebViewWindow> window, JSCValue* message,
                       WebKitScriptMessageReply* reply) noexcept {
    try {
        auto bridge =
            main_thread_owned(app.main_thread(), std::make_unique<BridgeReply>(reply, jsc_value_get_context(message)));
        auto parsed = parse_message(message);
        if (!parsed) {
            bridge->answer(false, json("malformed page call"));
            return;
        }
        MainThread& main = app.main_thread();
        PageCall call;
        call.command = std::move(parsed->command);
        call.args = std::move(parsed->args);
        call.webview_label = window->label();
        call.window = std::move(window);
        call.page_url = std::move(parsed->url);
        call.reply = Reply([&main, bridge](bool ok, json value) {
            (void)main.post([bridge, ok, value = std::move(value)] { bridge->answer(ok, value); });
        });
        app.deliver(std::move(call));
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("page call failed: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "page call failed");
    }
}

}  // namespace quorvel::platform::gtk

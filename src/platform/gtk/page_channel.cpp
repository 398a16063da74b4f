/*
 * Carries a page call from the bridge's message to its answer. receive_page_call parses the text,
 * ties the call id to a shared BridgeAnswer and delivers a PageCall whose reply holds that object.
 * Replying, or losing the last reference without a reply, builds a script that is posted to the
 * main thread and run in the window, if it still exists.
 */
#include "platform/gtk/page_channel.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/gtk/web_view_window.hpp"
#include "platform/gtk/window_host.hpp"
#include "platform/log/log.hpp"
#include "platform/page_api/page_api.hpp"

namespace quorvel::platform::gtk {
namespace {

using nlohmann::json;

// What a page sees for a call that the native side dropped unanswered.
constexpr const char* kDroppedCall = "the call was dropped without an answer";

// The bridge's side of one call, answered once on the main thread by a
// script in the bridge's world; when it goes unanswered, it answers with an
// error.
class BridgeAnswer {
public:
    BridgeAnswer(MainThread& main, std::weak_ptr<WebViewWindow> window, BridgeCallId id)
        : main_(main), window_(std::move(window)), id_(std::move(id)) {}
    // Runs on whichever thread drops the last reference. Building the script can throw, and an
    // exception leaving a destructor would end the process.
    ~BridgeAnswer() {
        if (answered_) return;
        try {
            send(false, json(kDroppedCall));
        } catch (...) {
            log::error(log::kPlatform, "answering a dropped page call failed");
        }
    }
    BridgeAnswer(const BridgeAnswer&) = delete;
    BridgeAnswer& operator=(const BridgeAnswer&) = delete;

    // Any thread.
    void answer(bool ok, const json& value) {
        // Set before sending, so the destructor adds no second answer.
        answered_ = true;
        send(ok, value);
    }

private:
    // The job captures copies and not `this`, since the object may be gone before the main thread
    // gets to it. The weak reference keeps a waiting answer from holding a closed window alive.
    void send(bool ok, const json& value) {
        (void)main_.post([window = window_, script = bridge_answer_script(id_, ok, value)] {
            if (auto open = window.lock()) open->evaluate(script, kPageApiWorld);
        });
    }

    MainThread& main_;
    std::weak_ptr<WebViewWindow> window_;
    const BridgeCallId id_;
    bool answered_ = false;
};

std::optional<std::string> message_text(WebKitJavascriptResult* message) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    // Values of other types are refused, not converted, as jsc_value_to_string would turn even an
    // object into text.
    if (!jsc_value_is_string(value)) return std::nullopt;
    char* text = jsc_value_to_string(value);
    std::string copy(text);
    g_free(text);
    return copy;
}

}  // namespace

void receive_page_call(WindowHost& app, std::shared_ptr<WebViewWindow> window,
                       WebKitJavascriptResult* message) noexcept {
    try {
        const auto text = message_text(message);
        auto parsed = text ? parse_bridge_message(*text) : ParsedBridgeMessage{};
        if (!parsed.id) {
            // Without an id there is no call in the page to settle, so logging is all that can be
            // done.
            log::warn(log::kPlatform, "a page call without a call id was dropped");
            return;
        }
        // Made before the call is checked or delivered: if a later step throws, releasing this
        // object still sends the page an error. It takes a copy of `window`, which is moved into
        // the call further down.
        auto bridge = std::make_shared<BridgeAnswer>(app.main_thread(), window, std::move(*parsed.id));
        if (!parsed.call) {
            bridge->answer(false, json("malformed page call"));
            return;
        }
        PageCall call;
        call.command = std::move(parsed.call->command);
        call.args = std::move(parsed.call->args);
        // The label must be read before the next line moves `window` away.
        call.webview_label = window->label();
        call.window = std::move(window);
        call.page_url = std::move(parsed.call->url);
        // This capture keeps the bridge alive once the function returns; when the last copy of the
        // reply goes unused, the destructor answers.
        call.reply = Reply([bridge](bool ok, json value) { bridge->answer(ok, value); });
        app.deliver(std::move(call));
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("page call failed: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "page call failed");
    }
}

}  // namespace quorvel::platform::gtk

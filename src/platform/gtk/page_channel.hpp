#pragma once

// The native end of the page API: a message from a page's bridge becomes a
// PageCall, and its reply goes back to that bridge.

#include <webkit2/webkit2.h>

#include <memory>

namespace quorvel::platform::gtk {

class WindowHost;
class WebViewWindow;

// Main thread. Parses the bridge's message and delivers the call; a message
// that is not a well-formed call is answered with an error at once.
void receive_page_call(WindowHost& app, std::shared_ptr<WebViewWindow> window, JSCValue* message,
                       WebKitScriptMessageReply* reply) noexcept;

}  // namespace quorvel::platform::gtk

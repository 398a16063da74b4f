#pragma once

// The native end of the page API: a message from a page's bridge becomes a
// PageCall, and its reply goes back to that bridge as a script run in the
// bridge's world. Nothing of the web engine's JavaScript is kept while the
// call waits: JavaScript contexts held past the web engine's own idle release
// end in a crash when they are finally let go.

#include <webkit2/webkit2.h>

#include <memory>

namespace quorvel::platform::gtk {

class WindowHost;
class WebViewWindow;

// Main thread. Copies the bridge's message out and delivers the call; a
// message that names its call but is not a well-formed call is answered with
// an error at once. A call whose reply is dropped unanswered is answered with
// an error, so that it still settles in the page.
void receive_page_call(WindowHost& app, std::shared_ptr<WebViewWindow> window,
                       WebKitJavascriptResult* message) noexcept;

}  // namespace quorvel::platform::gtk

#pragma once

// Downloads of a window's web view reach its download hook: the request,
// whose destination the hook may replace, and the end.

#include <webkit2/webkit2.h>

#include <memory>

namespace quorvel::platform::gtk {

class WebViewWindow;

// Main thread, from the web context's download-started.
void watch_download(WebKitDownload* download, const std::shared_ptr<WebViewWindow>& window);

}  // namespace quorvel::platform::gtk

#pragma once

// The one web context that every window's web view shares: its web
// processes run in WebKit's sandbox, and it serves the packaged pages.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/packaged/asset_store.hpp"

namespace quorvel::platform::gtk {

// `assets` must outlive the context.
GObjectPtr<WebKitWebContext> make_web_context(const AssetStore& assets, std::string policy);

}  // namespace quorvel::platform::gtk

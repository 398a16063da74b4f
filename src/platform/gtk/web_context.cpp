#include "platform/gtk/web_context.hpp"

#include "platform/gtk/packaged_scheme.hpp"

namespace quorvel::platform::gtk {

GObjectPtr<WebKitWebContext> make_web_context(const AssetStore& assets, std::string policy) {
    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    // Before the first web process starts, or it has no effect.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    register_packaged_scheme(context.get(), assets, std::move(policy));
    return context;
}

}  // namespace quorvel::platform::gtk

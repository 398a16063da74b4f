#include "platform/page_api/page_commands.hpp"

#include <optional>
#include <utility>

#include "platform/access/command_access.hpp"
#include "platform/context/context.hpp"

namespace quorvel::platform {

void deliver_page_call(App& app, const CommandHandler& handler, PageCall call) {
    const std::string window_label = call.window ? call.window->label() : std::string();
    const PageOrigin origin = classify_page(call.page_url, kLocalOrigin);
    if (!is_call_allowed(app.context().access, call.command, window_label, call.webview_label, origin)) {
        call.reply.reject(not_allowed_text(call.command));
        return;
    }
    std::optional<PageCall> unknown = handler ? handler(app, std::move(call)) : std::move(call);
    if (unknown) unknown->reply.reject("Command " + unknown->command + " not found");
}

}  // namespace quorvel::platform

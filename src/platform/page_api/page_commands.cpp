/*
 * Takes one page call through the access check, then to the built-in commands or the application's
 * handler, and rejects it if it is refused or comes back unclaimed.
 */
#include "platform/page_api/page_commands.hpp"

#include <optional>
#include <utility>

#include "platform/access/command_access.hpp"
#include "platform/builtin/builtin_commands.hpp"
#include "platform/context/context.hpp"

namespace quorvel::platform {

void deliver_page_call(App& app, const CommandHandler& handler, PageCall call) {
    const std::string window_label = call.window ? call.window->label() : std::string();
    const PageOrigin origin = classify_page(call.page_url, kLocalOrigin);
    // No rule carries a scope, so what matched is not handed on.
    const auto granted = check_call(app.context().access, call.command, window_label, call.webview_label, origin);
    if (!granted) {
        call.reply.reject(granted.error());
        return;
    }
    if (builtin::is_builtin_command(call.command)) {
        builtin::run_builtin_command(app, std::move(call));
        return;
    }
    // The handler takes ownership of the call and returns it only when it does not know the
    // command; without a handler the call counts as unknown straight away.
    std::optional<PageCall> unknown = handler ? handler(app, std::move(call)) : std::move(call);
    if (unknown) unknown->reply.reject(not_found_text(unknown->command));
}

}  // namespace quorvel::platform

/*
 * Dispatches on the type the event holds: an exit request is passed on by reference so that the
 * handshake can hold it back, and other unlisted events are ignored.
 */
#include "menu/run_events.hpp"

#include <variant>

#include "menu/open_requests.hpp"
#include "menu/quit_gate.hpp"

namespace quorvel::menu {

void on_run_event(platform::App& app, platform::RunEvent& event) {
    if (auto* exit = std::get_if<platform::ExitRequested>(&event)) {
        on_exit_requested(app, *exit);
        return;
    }
    if (const auto* opened = std::get_if<platform::OpenedUrls>(&event)) {
        for (const std::string& address : opened->urls) {
            if (auto path = path_of_address(address)) handle_open_path(app, std::move(*path));
        }
    }
}

}  // namespace quorvel::menu

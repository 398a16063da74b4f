/*
 * Routes a chosen menu item by its id, either opening a job window or passing the command on to a
 * page.
 */
#include "menu/menu_event.hpp"

#include "lib/job_window.hpp"
#include "menu/page_bridge.hpp"

namespace quorvel::menu {

void handle_menu_event(platform::App& app, const std::string& id) {
    if (id == "bt:window.new") {
        // Spawned on the runtime, so the handler returns without waiting for the window.
        app.runtime().spawn(open_job_window(app), "open_job_window");
        return;
    }
    if (!id.starts_with("bt:")) return;
    if (auto window = target_window(app)) send_menu_command(*window, std::string_view(id).substr(3));
}

}  // namespace quorvel::menu

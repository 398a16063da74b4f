#pragma once

// What a chosen custom menu item does: "New Window" opens a job window;
// every other item goes to the target window's page as a command.

#include <string>

#include "platform/app.hpp"

namespace quorvel::menu {

// On the main thread. Logs nothing and learns nothing of the outcome.
void handle_menu_event(platform::App& app, const std::string& id);

}  // namespace quorvel::menu

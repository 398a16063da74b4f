#pragma once

// The quit handshake's two uses of the engine's pages: whether a window
// shows one, and handing its page hook a command. Main thread.

#include <string_view>

#include "platform/window.hpp"

namespace quorvel::menu {

// The host of the window's current address is exactly 127.0.0.1.
bool is_engine_page(platform::Window& window);

// Calls the page hook `window.__btMenu` with `command` and no argument, when
// the window shows an engine page; does not wait for the script to run.
void send_menu_command(platform::Window& window, std::string_view command);

}  // namespace quorvel::menu

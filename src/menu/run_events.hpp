#pragma once

// The run-event handler the event loop runs with.

#include "platform/app.hpp"
#include "platform/run_event.hpp"

namespace quorvel::menu {

// Exit requests go to the quit handshake. Files opened by the system: each
// address, in order, that names a local file goes to `handle_open_path`; the
// others are skipped. Main thread.
void on_run_event(platform::App& app, platform::RunEvent& event);

}  // namespace quorvel::menu

#pragma once

// The page-command layer shared by every backend: the access check, then the
// handler, then the "not found" answer for commands nobody handles.

#include "platform/app.hpp"

namespace quorvel::platform {

// Delivers one call on the thread where it arrived.
void deliver_page_call(App& app, const CommandHandler& handler, PageCall call);

}  // namespace quorvel::platform

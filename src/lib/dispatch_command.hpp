#pragma once

// The one handler of the program's page commands. The access check has
// already granted the call when it gets here.

#include <optional>

#include "platform/app.hpp"
#include "platform/page_call.hpp"

namespace quorvel {

// Runs `quit_ack`, `quit_answer` and `take_pending_open` at once, on the
// delivering thread; moves every other known command into a task of its own.
// Gives back the call of a command it does not know.
std::optional<platform::PageCall> dispatch_command(platform::App& app, platform::PageCall call);

}  // namespace quorvel

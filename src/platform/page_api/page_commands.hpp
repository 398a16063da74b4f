#pragma once

// The page-command layer shared by every backend: the access check, then the
// handler, then the "not found" answer for commands nobody handles.

#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace quorvel::platform {

// Delivers one call on the thread where it arrived: a granted built-in
// command to its area, any other granted one to `handler`.
void deliver_page_call(App& app, const CommandHandler& handler, PageCall call);

inline std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace quorvel::platform

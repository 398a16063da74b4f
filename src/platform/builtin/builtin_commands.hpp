#pragma once

// Where the page-command layer hands the calls of built-in commands
// ("<area>:<command>") that the access check has granted.

#include <string_view>

#include "platform/app.hpp"
#include "platform/page_call.hpp"

namespace quorvel::platform::builtin {

// Whether `command` names a command of a built-in area or a component.
bool is_builtin_command(std::string_view command);

// Answers the call at once, on the delivering thread (the main thread): a
// command of an area this shell does not offer answers why not; a command
// without a body, "not found".
void run_builtin_command(App& app, PageCall call);

}  // namespace quorvel::platform::builtin

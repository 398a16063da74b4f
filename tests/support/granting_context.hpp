#pragma once

// A context whose access rules let local pages in any window call the named
// commands, so that what a test sees is the commands' own answer.

#include <initializer_list>

#include "platform/context/context.hpp"

namespace quorvel::testing {

inline platform::Context context_granting(std::initializer_list<const char*> commands) {
    platform::Context context;
    for (const char* command : commands) {
        context.access.allowed[command] = {platform::AccessRule{
            .context = platform::AccessRule::Context::Local, .origin = nullptr, .windows = {"*"}, .webviews = {"*"}}};
    }
    return context;
}

}  // namespace quorvel::testing

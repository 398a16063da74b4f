#pragma once

// Stand-ins for the command access and the page API scripts, which other
// parts of the program define. The build-time context refers to both, and a
// test that links it in (directly, or through a shared template instance)
// needs them. Weak, so that real definitions take their place when present.

#include "config/build_context.hpp"

namespace quorvel {

[[gnu::weak]] platform::AccessConfig config::command_access() { return {}; }
[[gnu::weak]] std::vector<platform::PageScript> platform::page_api_scripts() { return {}; }

}  // namespace quorvel

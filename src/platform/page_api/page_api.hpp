#pragma once

// How the global page API reaches the native side: the page's
// `window.__QUORVEL__.invoke` hands each call to a bridge script in a script
// world of its own, which adds its document's address and posts it to the
// message handler registered in that world only. Page scripts therefore
// neither see the handler nor choose the address a call is judged by.

#include <string_view>
#include <vector>

#include "platform/context/context.hpp"

namespace quorvel::platform {

// The script-message handler (with reply) that receives page calls; the
// bridge script in page_api.cpp calls it by this name.
inline constexpr std::string_view kPageApiHandler = "quorvel";
// The script world of the bridge and the handler.
inline constexpr std::string_view kPageApiWorld = "quorvel-bridge";

// The scripts of the global page API that the window shell supplies.
std::vector<PageScript> page_api_scripts();

}  // namespace quorvel::platform

#pragma once

// The global page API beyond its core: the page APIs of the native-dialog,
// updater and window-state components, and which of the context's page
// scripts the window shell puts into its pages.

#include <span>
#include <vector>

#include "platform/context/context.hpp"

namespace quorvel::platform {

// Scripts for the page's own world, each defining one frozen global
// (`__QUORVEL_DIALOG__`, `__QUORVEL_UPDATER__`, `__QUORVEL_WINDOW_STATE__`)
// whose methods call the component's commands through the core page API.
// Each method takes one arguments object.
std::vector<PageScript> component_page_scripts();

// The context's page scripts when the configuration turns the global page
// API on; none when it is off.
std::span<const PageScript> injected_page_scripts(const Context& context);

}  // namespace quorvel::platform

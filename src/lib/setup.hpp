#pragma once

// The start-up hook: runs once on the main thread when the event loop is
// ready, before any window exists.

#include "platform/app.hpp"

namespace quorvel {

platform::Status setup(platform::App& app);

}  // namespace quorvel

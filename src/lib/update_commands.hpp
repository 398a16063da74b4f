#pragma once

// The page commands with which the gate page offers and installs updates,
// through the updater component.

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/app.hpp"
#include "platform/result.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel {

// The newer version's text when there is one; null when there is none or
// the check fails (logged once at WARN with the updater's text).
runtime::Task<platform::Result<nlohmann::json>> update_check(platform::App& app);

// Null when no update is available; the updater's error text when a step
// fails (nothing installed, the engine left running). After a successful
// installation the engine is stopped and the application restarts: the
// result is then empty, as no reply is to be sent.
runtime::Task<std::optional<platform::Result<nlohmann::json>>> update_install(platform::App& app);

}  // namespace quorvel

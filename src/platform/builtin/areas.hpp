#pragma once

// The window shell's built-in command areas and the commands of its
// components: every command they name, which of them an area's default set
// allows, and the body that answers a granted call. The manifests and the
// dispatcher are both made from these tables.

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/page_call.hpp"
#include "platform/result.hpp"

namespace quorvel::platform::builtin {

// Answers one granted call at once, on the thread where it arrived.
using Body = Result<nlohmann::json> (*)(App& app, const PageCall& call);

struct AreaCommand {
    std::string_view name;
    bool in_default_set = false;
    // Null for a command that no page reaches: outside the default set, or
    // in an area this shell does not offer.
    Body body = nullptr;
};

// A further pair of permissions, named after `name`, that acts on `command`.
struct PermissionAlias {
    std::string_view name;
    std::string_view command;
};

struct Area {
    std::string_view key;
    std::span<const AreaCommand> commands;
    // Why this shell does not offer the area; empty when it does.
    std::string_view not_offered = {};
    std::span<const PermissionAlias> aliases = {};
};

// How a call of a command that this shell does not offer fails.
std::string not_offered_text(std::string_view command, std::string_view reason);

// The key of the shell-wide manifest, whose default set gathers the default
// sets of the nine areas.
inline constexpr std::string_view kShellManifest = "shell";

// The nine areas, in the order the shell-wide default set lists them.
std::span<const Area> areas();
// The native-dialog, updater and window-state components, whose default sets
// stand apart: the shell drives them itself.
std::span<const Area> components();

// The tables of the areas with bodies, one source file each.
std::span<const AreaCommand> app_commands();
std::span<const AreaCommand> event_commands();
std::span<const AreaCommand> path_commands();
std::span<const AreaCommand> resources_commands();
std::span<const AreaCommand> webview_commands();
std::span<const AreaCommand> window_commands();

}  // namespace quorvel::platform::builtin

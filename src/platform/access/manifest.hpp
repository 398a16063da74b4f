#pragma once

// Permission manifests: named permissions that allow or deny commands, and
// the sets that gather them. Fixed at build time; the access table is made
// from them.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace quorvel::platform {

// The key of the application's own manifest, which no area or component of
// the window shell may take.
inline constexpr std::string_view kProgramManifest = "__program__";
// The identifier of a manifest's default set.
inline constexpr std::string_view kDefaultSet = "default";

// No permission carries a description, a scope, target platforms or a
// version, so the record holds none of them.
struct Permission {
    std::string identifier;
    std::vector<std::string> allowed;  // command names, bare within the manifest
    std::vector<std::string> denied;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // Permission identifiers of the same manifest, or "<manifest>:<set>" for
    // another manifest's set.
    std::vector<std::string> members;
};

struct Manifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> sets;
};

using ManifestMap = std::map<std::string, Manifest, std::less<>>;

// "allow-" or "deny-" and the command name with every underscore a hyphen.
std::string permission_identifier(bool allow, std::string_view command);

// Adds the allow and the deny permission of `command`; with `as` they are
// named after `as` but act on `command`.
void add_permission_pair(Manifest& manifest, std::string_view command, std::string_view as = {});

// How pages name a command of a manifest: the program's own commands bare,
// every other one "<manifest>:<command>".
std::string qualified_command(std::string_view manifest_key, std::string_view command);
// How a set member names another manifest's set: "<manifest>:<set>".
std::string set_reference(std::string_view manifest_key, std::string_view set_id);
// Whether `name` is written as a command of an area or component.
bool is_qualified_command(std::string_view name) noexcept;

// The commands that a set allows and denies, qualified.
struct SetCommands {
    std::set<std::string, std::less<>> allowed;
    std::set<std::string, std::less<>> denied;
};

// Expands the set `set_id` of the manifest `manifest_key` (its default set
// or a named one), following members that name another manifest's set. A
// member that names nothing is an error.
Result<SetCommands> expand_set(const ManifestMap& manifests, std::string_view manifest_key, std::string_view set_id);

}  // namespace quorvel::platform

/*
 * Turns the command tables into permission manifests, so a command added to a table gets its
 * permissions without a change here.
 */
#include "platform/builtin/manifests.hpp"

#include "platform/builtin/areas.hpp"

namespace quorvel::platform::builtin {
namespace {

Manifest area_manifest(const Area& area) {
    Manifest manifest;
    PermissionSet defaults{.identifier = std::string(kDefaultSet), .description = "", .members = {}};
    for (const AreaCommand& command : area.commands) {
        add_permission_pair(manifest, command.name);
        if (command.in_default_set) defaults.members.push_back(permission_identifier(true, command.name));
    }
    // An alias adds a pair but never joins the default set: `ask` gets its own permissions for
    // `message`, while the default set lists only the one named after `message`.
    for (const PermissionAlias& alias : area.aliases) add_permission_pair(manifest, alias.command, alias.name);
    manifest.default_set = std::move(defaults);
    return manifest;
}

}  // namespace

ManifestMap shell_manifests() {
    ManifestMap manifests;
    PermissionSet shell_defaults{.identifier = std::string(kDefaultSet), .description = "", .members = {}};
    // Areas that are not offered are included, so a call that is granted there can answer with the
    // reason. Components get manifests below but no reference from the shell-wide set.
    for (const Area& area : areas()) {
        manifests.emplace(area.key, area_manifest(area));
        shell_defaults.members.push_back(set_reference(area.key, kDefaultSet));
    }
    for (const Area& component : components()) manifests.emplace(component.key, area_manifest(component));
    // Holds no permissions of its own, only references to the sets of the areas.
    manifests.emplace(kShellManifest,
                      Manifest{.default_set = std::move(shell_defaults), .permissions = {}, .sets = {}});
    return manifests;
}

}  // namespace quorvel::platform::builtin

/*
 * Builds permissions and flattens permission sets into the qualified command names they allow and
 * deny. expand_set runs an Expansion, which walks a set's members depth first: a bare member is a
 * permission of the same manifest, a qualified one leads into another set. The first name that
 * cannot be found stops the walk with an error, and no partial result is returned.
 */
#include "platform/access/manifest.hpp"

#include <algorithm>

namespace quorvel::platform {
namespace {

constexpr char kQualifier = ':';

const PermissionSet* find_set(const Manifest& manifest, std::string_view set_id) {
    // The default set is compared by its own identifier and wins over an entry of the same name in
    // sets.
    if (manifest.default_set && manifest.default_set->identifier == set_id) return &*manifest.default_set;
    const auto found = manifest.sets.find(set_id);
    return found == manifest.sets.end() ? nullptr : &found->second;
}

class Expansion {
public:
    explicit Expansion(const ManifestMap& manifests) : manifests_(manifests) {}

    Status add_set(std::string_view manifest_key, std::string_view set_id) {
        const std::string name = set_reference(manifest_key, set_id);
        const auto manifest = manifests_.find(manifest_key);
        const PermissionSet* set = manifest == manifests_.end() ? nullptr : find_set(manifest->second, set_id);
        if (set == nullptr) return fail("no permission set " + name);
        // Only sets on the current path count. If x:a holds y:b and y:b holds x:a, the second
        // visit to x:a fails; a set reached through two separate branches is simply expanded
        // twice, and the result sets drop the duplicates.
        if (std::ranges::find(open_, name) != open_.end())
            return fail("the permission set " + name + " contains itself");
        open_.push_back(name);
        for (const std::string& member : set->members) {
            // The first colon divides the member: "x:a" is set "a" of manifest "x".
            const std::size_t qualifier = member.find(kQualifier);
            Status added = qualifier == std::string::npos ? add_permission(manifest->first, manifest->second, member)
                                                          : add_set(std::string_view(member).substr(0, qualifier),
                                                                    std::string_view(member).substr(qualifier + 1));
            if (!added) return added;
        }
        // Without this, a sibling that names the same set again would be reported as containing
        // itself. The error returns skip it, so an Expansion is not to be used again after a
        // failure.
        open_.pop_back();
        return {};
    }

    // Moves the result out, hence callable only on an expiring Expansion.
    SetCommands take() && { return std::move(commands_); }

private:
    Status add_permission(std::string_view key, const Manifest& manifest, std::string_view identifier) {
        const auto permission = manifest.permissions.find(identifier);
        if (permission == manifest.permissions.end()) {
            return fail("no permission " + std::string(identifier) + " in the manifest " + std::string(key));
        }
        // Allowed and denied commands are gathered side by side; a denial does not remove the same
        // name from the allowed ones.
        for (const std::string& command : permission->second.allowed) {
            commands_.allowed.insert(qualified_command(key, command));
        }
        for (const std::string& command : permission->second.denied) {
            commands_.denied.insert(qualified_command(key, command));
        }
        return {};
    }

    const ManifestMap& manifests_;
    // The sets being expanded, outermost first.
    std::vector<std::string> open_;
    SetCommands commands_;
};

}  // namespace

std::string permission_identifier(bool allow, std::string_view command) {
    std::string identifier = std::string(allow ? "allow-" : "deny-") + std::string(command);
    std::ranges::replace(identifier, '_', '-');
    return identifier;
}

void add_permission_pair(Manifest& manifest, std::string_view command, std::string_view as) {
    const std::string_view name = as.empty() ? command : as;
    for (const bool allow : {true, false}) {
        // For "a_b" this makes "allow-a-b" and "deny-a-b", while the command stored below keeps
        // its underscore.
        Permission permission{.identifier = permission_identifier(allow, name), .allowed = {}, .denied = {}};
        (allow ? permission.allowed : permission.denied).emplace_back(command);
        // A permission of the same identifier is replaced. "a_b" and "a-b" share their
        // identifiers, so the later pair wins.
        manifest.permissions.insert_or_assign(permission.identifier, std::move(permission));
    }
}

std::string qualified_command(std::string_view manifest_key, std::string_view command) {
    // The program's commands carry no colon of their own making, which is what
    // is_qualified_command tells them apart by.
    if (manifest_key == kProgramManifest) return std::string(command);
    return std::string(manifest_key) + kQualifier + std::string(command);
}

std::string set_reference(std::string_view manifest_key, std::string_view set_id) {
    return std::string(manifest_key) + kQualifier + std::string(set_id);
}

bool is_qualified_command(std::string_view name) noexcept { return name.find(kQualifier) != std::string_view::npos; }

Result<SetCommands> expand_set(const ManifestMap& manifests, std::string_view manifest_key, std::string_view set_id) {
    Expansion expansion(manifests);
    if (Status added = expansion.add_set(manifest_key, set_id); !added) return fail(added.error());
    return std::move(expansion).take();
}

}  // namespace quorvel::platform

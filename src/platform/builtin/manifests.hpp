#pragma once

// The permission manifests of the window shell: the shell-wide one, one per
// built-in area and one per component.

#include "platform/access/manifest.hpp"

namespace quorvel::platform::builtin {

// Thirteen manifests by key: every command has its allow and deny
// permission; each default set lists the allow permissions of the commands
// in it; the shell-wide default set lists the nine areas' default sets.
ManifestMap shell_manifests();

}  // namespace quorvel::platform::builtin

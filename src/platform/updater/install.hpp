#pragma once

// Replaces an installed executable in one step, so that whoever runs it sees
// either the old file or the new one, whole.

#include <filesystem>

#include "platform/result.hpp"

namespace quorvel::platform::updater {

// Copies `package` into a new file beside `target`, with the permission bits
// of `target` (0777 of them), flushes it to disk, renames it over `target` and flushes the
// folder. On failure `target` is left as it was and nothing written stays.
Status replace_executable(const std::filesystem::path& package, const std::filesystem::path& target);

}  // namespace quorvel::platform::updater

#pragma once

// Where the application keeps its data, where downloads go, and where the
// bundle's resources are, as this desktop defines them.

#include <filesystem>
#include <string_view>

#include "platform/known_folder.hpp"
#include "platform/result.hpp"

namespace quorvel::platform::gtk {

// $XDG_DATA_HOME (by default ~/.local/share) joined with the identifier.
Result<std::filesystem::path> user_data_dir(std::string_view identifier);
// The XDG Downloads folder.
Result<std::filesystem::path> user_downloads_dir();
// The folder "Resources" beside the folder that holds the executable.
Result<std::filesystem::path> bundle_resource_dir();
// Any of the known folders, the application's named after `identifier`.
Result<std::filesystem::path> known_folder(KnownFolder folder, std::string_view identifier);

}  // namespace quorvel::platform::gtk

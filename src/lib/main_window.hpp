#pragma once

// The window "main", which starts on the packaged gate page.

#include <filesystem>
#include <optional>

#include "platform/app.hpp"

namespace quorvel {

platform::Result<platform::WindowPtr> create_main_window(platform::App& app,
                                                         std::optional<std::filesystem::path> downloads);

}  // namespace quorvel

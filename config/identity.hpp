#pragma once

// Who the program is: the name people see, the bundle identifier and the
// version (CMake's project version).

#include "config/build_settings.hpp"

namespace quorvel::config {

inline constexpr const char* kDisplayName = "Brevitrace";
inline constexpr const char* kIdentifier = "app.quorvel.desktop";

}  // namespace quorvel::config

#pragma once

// The folders a desktop names for its user and for this application.

namespace quorvel::platform {

enum class KnownFolder {
    Home,
    Config,
    Data,
    Cache,
    Runtime,
    Temp,
    Desktop,
    Documents,
    Downloads,
    Music,
    Pictures,
    Public,
    Templates,
    Videos,
    // The user's folders above, joined with the bundle identifier.
    AppConfig,
    AppData,
    AppCache,
    // The bundle's resource folder, and the folder that holds the executable.
    Resource,
    Executable,
};

}  // namespace quorvel::platform

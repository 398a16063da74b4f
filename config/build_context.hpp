#pragma once

// The build-time context, made once per run on a thread of its own.

#include "platform/context/context.hpp"

namespace quorvel::config {

// Every configuration value, the packaged-asset store built from `record`,
// the default window icon, the package information, the command access and
// the page scripts. Reads no file and no environment variable.
platform::Context build_context(const platform::StoreRecord& record);

// The body of the context thread.
platform::Context context_thread(const platform::StoreRecord& record);

// The application's own permission manifest beside the window shell's.
platform::ManifestMap permission_manifests();

// The command-access configuration of the program.
platform::AccessConfig command_access();

}  // namespace quorvel::config

#pragma once

// The window shell's optional components that the run routine registers.
// Registering only records the wish; the components start with the
// application.

namespace quorvel::platform {

struct Components {
    // Builds from the "updater" component settings of the context.
    bool updater = false;
    bool file_dialogs = false;
};

}  // namespace quorvel::platform

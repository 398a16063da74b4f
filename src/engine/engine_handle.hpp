#pragma once

// A running drawing engine: the one value through which the shell reaches it.

#include <sys/types.h>

#include <string>

#include "platform/os/fd.hpp"

namespace quorvel::engine {

// The engine process. Dropping it neither kills nor waits for the process.
struct ChildProcess {
    pid_t pid = -1;
};

struct EngineHandle {
    std::string base_url;  // exactly as announced, trimmed; ends in "/"
    std::string token;     // 64 lower-case hexadecimal characters
    ChildProcess child;
    // The engine's standard input, held open and never written; dropping the
    // handle closes it.
    platform::UniqueFd stdin_pipe;
};

}  // namespace quorvel::engine

#pragma once

// What this process was started as, kept so that it can be started again
// after its executable has been replaced.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace quorvel::platform {

struct ProcessImage {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // the program path first
};

// Read from /proc: the executable's path now, and the process's arguments.
Result<ProcessImage> current_process_image();

// Replaces this process with `image`; every descriptor above standard error
// is closed on the way. Returns only when that fails, with the reason.
std::string exec_image(const ProcessImage& image);

}  // namespace quorvel::platform

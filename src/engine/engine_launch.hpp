#pragma once

// Launching the drawing engine: choosing the executable, the session token,
// the launch contract and the wait for the engine's announced address.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/engine_handle.hpp"
#include "platform/result.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::engine {

struct LaunchLimits {
    std::chrono::milliseconds wait_limit = std::chrono::seconds(180);
    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(200);
};

// Blocks for up to the wait limit once the engine runs; call it where
// blocking is allowed. An engine killed at the deadline is reaped in the
// background on `runtime`.
platform::Result<EngineHandle> start_engine(runtime::Runtime& runtime, const std::filesystem::path& log_dir,
                                            const std::optional<std::filesystem::path>& resource_dir);

// The same with other limits; only tests shorten them.
platform::Result<EngineHandle> start_engine(runtime::Runtime& runtime, const std::filesystem::path& log_dir,
                                            const std::optional<std::filesystem::path>& resource_dir,
                                            const LaunchLimits& limits);

// 32 bytes of the system's random source as 64 lower-case hexadecimal
// characters. Stops the program when the random source fails.
std::string make_token();

}  // namespace quorvel::engine

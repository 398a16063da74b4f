#pragma once

// The engine-start task and the engine stop, on the asynchronous runtime.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/engine_state.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::engine {

struct ProbeLimits {
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
    std::chrono::milliseconds interval = std::chrono::milliseconds(250);
};

// Launches the engine, probes its health, stores the handle in the shell and
// then publishes Ready; or logs and publishes Failed. Runs once per run.
runtime::Task<void> run_engine(runtime::Runtime& runtime, std::filesystem::path log_dir,
                               std::optional<std::filesystem::path> resource_dir, std::shared_ptr<EngineState> shell);

// The same with other probe limits; only tests shorten them.
runtime::Task<void> run_engine(runtime::Runtime& runtime, std::filesystem::path log_dir,
                               std::optional<std::filesystem::path> resource_dir, std::shared_ptr<EngineState> shell,
                               ProbeLimits limits);

// Takes the engine out of its slot, asks it to quit, closes its standard
// input and waits up to 12 s for it to exit before killing it. Returns at
// once when there is no engine.
runtime::Task<void> stop_engine(runtime::Runtime& runtime, EngineState& shell);

}  // namespace quorvel::engine

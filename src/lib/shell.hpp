#pragma once

// The shell's shared state for the whole run, registered by type and shared
// by reference counting between the registry, the engine task and commands.

#include <atomic>

#include "engine/engine_state.hpp"

namespace quorvel {

struct Shell : engine::EngineState {
    using EngineState::EngineState;

    // Set by the first exit request that finds no page to ask, never set
    // back: the final exit starts once.
    std::atomic<bool> stopping{false};
};

}  // namespace quorvel

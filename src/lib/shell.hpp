#pragma once

// The shell's shared state for the whole run, registered by type and shared
// by reference counting between the registry, the engine task and commands.

#include "engine/engine_state.hpp"

namespace quorvel {

struct Shell : engine::EngineState {
    using EngineState::EngineState;
};

}  // namespace quorvel

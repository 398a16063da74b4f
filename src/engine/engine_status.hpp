#pragma once

// The value of the engine-status channel: how the engine start has ended, if
// it has. Published once per run, Ready or Failed.

#include <string>
#include <variant>

namespace quorvel {

struct EngineStarting {};
struct EngineReady {};
struct EngineFailed {
    std::string message;
};

using EngineStatus = std::variant<EngineStarting, EngineReady, EngineFailed>;

}  // namespace quorvel

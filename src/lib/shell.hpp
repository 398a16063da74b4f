#pragma once

// The shell's shared state for the whole run, registered by type and shared
// by reference counting between the registry, the engine task and commands.

#include <atomic>
#include <memory>
#include <optional>

#include "engine/engine_handle.hpp"
#include "lib/engine_status.hpp"
#include "platform/runtime/async_mutex.hpp"
#include "platform/runtime/watch.hpp"

namespace quorvel {

using EngineStatusSender = runtime::WatchSender<EngineStatus>;

struct Shell {
    explicit Shell(std::shared_ptr<EngineStatusSender> status_sender) : status(std::move(status_sender)) {}

    // Starting at creation; the engine task publishes Ready or Failed.
    std::shared_ptr<EngineStatusSender> status;
    // Holds a handle only between a healthy start and the engine stop. No
    // holder of the lock waits for anything else while holding it.
    runtime::AsyncMutex<std::optional<engine::EngineHandle>> engine_slot;
    // The final exit has begun.
    std::atomic<bool> stopping{false};
};

}  // namespace quorvel

#pragma once

// What the engine supervisor writes and the rest of the shell reads: the
// engine-status channel and the slot that holds the running engine. The
// shell's shared state carries both.

#include <memory>
#include <optional>

#include "engine/engine_handle.hpp"
#include "engine/engine_status.hpp"
#include "platform/runtime/async_mutex.hpp"
#include "platform/runtime/watch.hpp"

namespace quorvel {

using EngineStatusSender = runtime::WatchSender<EngineStatus>;

namespace engine {

struct EngineState {
    explicit EngineState(std::shared_ptr<EngineStatusSender> status_sender) : status(std::move(status_sender)) {}

    // Starting at creation; the engine task publishes Ready or Failed.
    std::shared_ptr<EngineStatusSender> status;
    // Holds a handle only between a healthy start and the engine stop. No
    // holder of the lock waits for anything else while holding it.
    runtime::AsyncMutex<std::optional<EngineHandle>> engine_slot;
};

}  // namespace engine
}  // namespace quorvel

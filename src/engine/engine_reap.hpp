#pragma once

// Reaping the engine processes that the shell gives up on: the one killed at
// the start-up deadline, and the one left to end by itself after a failed
// health probe. Nobody waits for them, yet none stays behind as a zombie.

#include "engine/engine_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::engine {

// Spawns a task on `runtime` that reaps `child` once it has ended. The task
// tests for the end between sleeps rather than blocking in a wait: an engine
// that never ends would otherwise hold a thread of the blocking pool, and the
// runtime's shutdown, which joins that pool, with it. Shutting the runtime
// down drops the task like any other.
void reap_in_background(runtime::Runtime& runtime, ChildProcess child);

}  // namespace quorvel::engine

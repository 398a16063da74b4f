#pragma once

// The two tasks that bracket the end of a run, on the asynchronous runtime.
// `app` outlives its runtime and so both tasks.

#include "platform/app.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel {

// Turns the first SIGTERM into an exit request with code 0 and logs
// "SIGTERM"; later ones do nothing. Ends silently when the signal cannot be
// watched.
runtime::Task<void> watch_sigterm(platform::App& app);

// Stops the engine, logs "bye" and requests the exit with code 0. Spawned at
// most once per run, by the exit request that swaps `Shell::stopping`.
runtime::Task<void> final_exit(platform::App& app);

}  // namespace quorvel

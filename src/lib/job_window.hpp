#pragma once

// Job windows: one more window on the engine's session address for each
// "New Window" choice, labelled "job-" and a number that the run never uses
// twice.

#include <atomic>
#include <cstdint>

#include "platform/app.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel {

// The number of the next job window. Its fetch-and-add gives simultaneous
// requests distinct numbers; it is never reset.
extern std::atomic<std::uint32_t> NEXT_JOB_NUMBER;

// Opens a job window when the engine is ready; logs why not otherwise. It
// takes a number only once the engine is found ready.
runtime::Task<void> open_job_window(platform::App& app);

}  // namespace quorvel

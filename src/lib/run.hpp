#pragma once

// The run routine: assembles the application from the platform's window
// shell, has the build-time context made, and runs the event loop.

namespace quorvel {

[[noreturn]] void run();

}  // namespace quorvel

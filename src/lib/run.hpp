#pragma once

// The run routine: assembles the application from the platform's window
// shell, has the build-time context made, and runs the event loop.

namespace quorvel {

// `argv` holds the process's arguments, the program path first.
[[noreturn]] void run(int argc, char** argv);

}  // namespace quorvel

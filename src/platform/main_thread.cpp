/*
 * Guards main-thread-only code: a call made from another thread ends the process with a message.
 */
#include "platform/main_thread.hpp"

#include <string>

#include "platform/os/stop_program.hpp"

namespace quorvel::platform {

void MainThread::require_current(std::string_view what) const {
    if (!is_current()) stop_program("quorvel: " + std::string(what) + " called off the main thread");
}

}  // namespace quorvel::platform

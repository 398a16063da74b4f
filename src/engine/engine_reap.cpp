#include "engine/engine_reap.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace quorvel::engine {
namespace {

constexpr std::chrono::milliseconds kReapPoll = std::chrono::milliseconds(250);

// Ends once the process is reaped, or is no child of ours any more.
runtime::Task<void> reap_when_ended(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got != 0 && !(got < 0 && errno == EINTR)) co_return;
        co_await runtime::sleep_for(kReapPoll);
    }
}

}  // namespace

void reap_in_background(runtime::Runtime& runtime, ChildProcess child) {
    runtime.spawn(reap_when_ended(child.pid), "reap engine " + std::to_string(child.pid));
}

}  // namespace quorvel::engine

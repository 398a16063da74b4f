#pragma once

// The quit handshake's state: the pages asked and not yet answered, the pages
// that have finished, and whether an application quit is in progress.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace quorvel::menu {

struct QuitGate {
    // Label to whether the page has acknowledged the quit request.
    std::mutex asked_mutex;
    std::map<std::string, bool> asked;
    std::mutex done_mutex;
    std::set<std::string> done;
    std::atomic<bool> quitting{false};
};

}  // namespace quorvel::menu

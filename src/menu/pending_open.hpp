#pragma once

// The slot for the last job-file path that arrived while no engine page
// could take it. A newer path replaces an older one.

#include <mutex>
#include <optional>
#include <string>

namespace quorvel::menu {

class PendingOpen {
public:
    void put(std::string path);
    // Takes the kept path out, leaving the slot empty.
    std::optional<std::string> take();

private:
    std::mutex mutex_;
    std::optional<std::string> path_;
};

}  // namespace quorvel::menu

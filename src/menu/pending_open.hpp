#pragma once

// The slot for the last job-file path that arrived while no engine page
// could take it. A newer path replaces an older one.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quorvel::menu {

class PendingOpen {
public:
    void put(std::string path) {
        std::lock_guard lock(mutex_);
        path_ = std::move(path);
    }
    // Takes the kept path out, leaving the slot empty.
    std::optional<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(path_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<std::string> path_;
};

}  // namespace quorvel::menu

/*
 * Keeps one path under a mutex, so that put and take may come from different threads.
 */
#include "menu/pending_open.hpp"

#include <utility>

namespace quorvel::menu {

void PendingOpen::put(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::optional<std::string> PendingOpen::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(path_, std::nullopt);
}

}  // namespace quorvel::menu

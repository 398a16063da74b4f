#include "recorder.hpp"

#include <chrono>

namespace stand_in {

void Recorder::record(nlohmann::json event) {
    // Seconds since the epoch, so that a benchmark can set events against
    // the moment it started a program.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    event["t"] = std::chrono::duration<double>(now).count();
    std::lock_guard guard(lock_);
    events_.push_back(std::move(event));
}

nlohmann::json Recorder::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

void Recorder::queue_command(nlohmann::json command) {
    std::lock_guard guard(lock_);
    commands_.push_back(std::move(command));
}

nlohmann::json Recorder::next_command() {
    std::lock_guard guard(lock_);
    if (commands_.empty()) return nullptr;
    nlohmann::json next = std::move(commands_.front());
    commands_.pop_front();
    return next;
}

}  // namespace stand_in

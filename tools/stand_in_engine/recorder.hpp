#pragma once

// What the stand-in has seen, in order, and the page commands that tests
// queue for the session page to make.

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

namespace stand_in {

class Recorder {
public:
    void record(nlohmann::json event);
    nlohmann::json events() const;

    void queue_command(nlohmann::json command);
    // The oldest queued command, or null.
    nlohmann::json next_command();

private:
    mutable std::mutex lock_;
    nlohmann::json events_ = nlohmann::json::array();
    std::deque<nlohmann::json> commands_;
};

}  // namespace stand_in

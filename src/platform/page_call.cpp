/*
 * Copies of a reply share one state, so an answer through one copy settles them all.
 */
#include "platform/page_call.hpp"

#include <atomic>

namespace quorvel::platform {

struct Reply::State {
    Sink sink;
    std::atomic<bool> answered{false};
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Reply::send(bool ok, nlohmann::json value) const {
    // The atomic exchange lets just one of several racing threads reach the sink.
    if (!state_ || state_->answered.exchange(true)) return;
    state_->sink(ok, std::move(value));
}

}  // namespace quorvel::platform

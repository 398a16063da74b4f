#pragma once

// The one reason the stand-in ends: the quit request or the end of its
// standard input, whichever comes first.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace stand_in {

class Shutdown {
public:
    void request(std::string reason) {
        {
            std::lock_guard guard(lock_);
            if (!reason_) reason_ = std::move(reason);
        }
        requested_.notify_all();
    }

    std::string wait() {
        std::unique_lock guard(lock_);
        requested_.wait(guard, [&] { return reason_.has_value(); });
        return *reason_;
    }

private:
    std::mutex lock_;
    std::condition_variable requested_;
    std::optional<std::string> reason_;
};

}  // namespace stand_in

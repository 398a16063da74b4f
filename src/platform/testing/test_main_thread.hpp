#pragma once

// A main thread of its own that runs posted work in order, so that a caller
// on another thread really waits for it, as on the real event loop.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/main_thread.hpp"

namespace quorvel::platform::testing {

class TestMainThread final : public MainThread {
public:
    TestMainThread();
    ~TestMainThread() override;
    TestMainThread(const TestMainThread&) = delete;
    TestMainThread& operator=(const TestMainThread&) = delete;

    bool is_current() const noexcept override;
    bool post(std::function<void()> fn) override;

    // Ends the loop once the work it is running returns; work still queued is
    // dropped unrun and later posts are refused. From any thread, the main
    // thread included, as the real loop's quit.
    void close();
    // Closes the loop and waits for its thread, so it must not be called on it.
    void stop();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace quorvel::platform::testing

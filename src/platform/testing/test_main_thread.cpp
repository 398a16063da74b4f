/*
 * Runs posted work one piece at a time, in order, on a thread of its own. post fills the queue and
 * loop drains it, until close sets stopped_, which ends both for good.
 */
#include "platform/testing/test_main_thread.hpp"

#include <pthread.h>

namespace quorvel::platform::testing {

// thread_ is the last member declared, so the mutex, queue and flag that loop uses exist before it
// starts.
TestMainThread::TestMainThread() : thread_([this] { loop(); }) {}

TestMainThread::~TestMainThread() { stop(); }

bool TestMainThread::is_current() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

bool TestMainThread::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        queue_.push_back(std::move(fn));
    }
    wake_.notify_one();
    return true;
}

void TestMainThread::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_one();
    // Dropped here, outside the lock: their captures may post again.
}

void TestMainThread::stop() {
    close();
    // No longer joinable on a second stop, as when the destructor follows an explicit one.
    if (thread_.joinable()) thread_.join();
}

void TestMainThread::loop() {
    pthread_setname_np(pthread_self(), "quorvel-main");
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
            if (stopped_) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // Run without the lock, so the work may itself post or close.
        next();
    }
}

}  // namespace quorvel::platform::testing

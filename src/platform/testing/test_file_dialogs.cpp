/*
 * Records each dialog shown and keeps its callback until the test answers, oldest first; the
 * answer is posted to the main thread, so the callback runs there and not in the test's thread.
 */
#include "platform/testing/test_file_dialogs.hpp"

#include <utility>

namespace quorvel::platform::testing {

void TestFileDialogs::show(FileDialogSpec spec, std::function<void(FileDialogAnswer)> done) {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(spec));
    open_.push_back(std::move(done));
    shown_changed_.notify_all();
}

std::vector<FileDialogSpec> TestFileDialogs::wait_for_shown(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Counts answered dialogs too, since answer shrinks only open_ and never shown_.
    shown_changed_.wait_for(lock, limit, [&] { return shown_.size() >= count; });
    return shown_;
}

bool TestFileDialogs::answer(FileDialogAnswer answer) {
    std::function<void(FileDialogAnswer)> done;
    {
        std::lock_guard lock(mutex_);
        if (open_.empty()) return false;
        done = std::move(open_.front());
        open_.pop_front();
    }
    return main_.post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
}

}  // namespace quorvel::platform::testing

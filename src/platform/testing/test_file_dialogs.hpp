#pragma once

// File dialogs without a display: each dialog shown is recorded and stays
// open until the test answers it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_dialogs.hpp"
#include "platform/main_thread.hpp"

namespace quorvel::platform::testing {

class TestFileDialogs final : public FileDialogs {
public:
    explicit TestFileDialogs(MainThread& main) : main_(main) {}

    void show(FileDialogSpec spec, std::function<void(FileDialogAnswer)> done) override;

    // Waits until `count` dialogs have been shown in all; what each was
    // shown with, in order. Fewer when the time runs out.
    std::vector<FileDialogSpec> wait_for_shown(std::size_t count,
                                               std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Answers the dialog that has been open longest, on the main thread, as
    // the user closing it would. False when none is open.
    bool answer(FileDialogAnswer answer);

private:
    MainThread& main_;
    std::mutex mutex_;
    std::condition_variable shown_changed_;
    std::vector<FileDialogSpec> shown_;
    std::deque<std::function<void(FileDialogAnswer)>> open_;
};

}  // namespace quorvel::platform::testing

#pragma once

// A window without a display: its address is what the test sets, and what
// it is asked to do is recorded. Like a real window, its operations belong to
// the app's main thread (a test reaches them through `MainThread::call`);
// scripts are posted there and not waited for.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.hpp"

namespace quorvel::platform::testing {

class TestApp;

// What a window was asked, in order.
struct TestWindowRecord {
    std::vector<std::string> scripts;
    std::vector<std::string> titles;  // the first title, then each set_title
    int focus_calls = 0;
    int unminimize_calls = 0;
    int close_calls = 0;
};

// Used only while its app lives.
class TestWindow final : public Window, public std::enable_shared_from_this<TestWindow> {
public:
    TestWindow(TestApp& app, std::string label, std::optional<std::string> url, std::string title);

    const std::string& label() const noexcept override { return label_; }
    std::optional<std::string> url() const override;
    bool is_focused() const override;
    // What the test set, with the window's current title and focus.
    Result<WindowFacts> facts() const override;

    Status focus() override;
    Status unminimize() override;
    Status set_title(const std::string& title) override;
    // Flips the maximized state of its facts.
    Status toggle_maximize() override;
    // Raises a close request to the app's window-event handler; the window
    // closes unless the handler holds it back, and the last one to close
    // raises an exit request with code 0.
    Status close() override;
    void eval(std::string script) override;

    // Set by the test: the address the web view shows; nothing when it
    // cannot tell.
    void set_url(std::optional<std::string> url);
    // Set by the test: what `facts` answers but for the title and focus.
    void set_facts(WindowFacts facts);

    TestWindowRecord record() const;

private:
    friend class TestApp;

    // Runs `act` while the window is open; `what` names the operation.
    template <class F>
    Status while_open(std::string_view what, F&& act);
    template <class F>
    void note(F&& change);

    TestApp& app_;
    const std::string label_;
    mutable std::mutex mutex_;
    std::optional<std::string> url_;
    WindowFacts facts_;
    TestWindowRecord record_;
    // Main thread only: set once the window has left its app.
    bool closed_ = false;
};

}  // namespace quorvel::platform::testing

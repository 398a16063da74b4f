#pragma once

// A window without a display: its address is what the test sets, and what
// it is asked to do is recorded. Like a real window, every operation runs on
// the app's main thread; scripts are posted there and not waited for.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

    Status focus() override;
    Status unminimize() override;
    Status set_title(const std::string& title) override;
    // Raises a close request to the app's window-event handler; the window
    // closes unless the handler holds it back.
    Status close() override;
    void eval(std::string script) override;

    // Set by the test: the address the web view shows; nothing when it
    // cannot tell.
    void set_url(std::optional<std::string> url);
    // The address as set, read on any thread without a hop.
    std::optional<std::string> shown_url() const;

    TestWindowRecord record() const;

private:
    // Runs `act` on the main thread, as a real window acts on a request.
    template <class F>
    Status on_main(F&& act);
    template <class F>
    void note(F&& change);

    TestApp& app_;
    const std::string label_;
    mutable std::mutex mutex_;
    std::optional<std::string> url_;
    TestWindowRecord record_;
};

}  // namespace quorvel::platform::testing

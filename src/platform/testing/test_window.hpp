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

    // What the window was asked, in order.
    std::vector<std::string> scripts() const;
    std::vector<std::string> titles() const;  // the first title, then each set_title
    int focus_calls() const;
    int unminimize_calls() const;
    int close_calls() const;

private:
    template <class F>
    auto on_main(F&& fn) const;

    TestApp& app_;
    const std::string label_;
    mutable std::mutex mutex_;
    std::optional<std::string> url_;
    std::vector<std::string> scripts_;
    std::vector<std::string> titles_;
    int focus_calls_ = 0;
    int unminimize_calls_ = 0;
    int close_calls_ = 0;
};

}  // namespace quorvel::platform::testing

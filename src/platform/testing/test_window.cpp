#include "platform/testing/test_window.hpp"

#include "platform/testing/test_app.hpp"

namespace quorvel::platform::testing {

TestWindow::TestWindow(TestApp& app, std::string label, std::optional<std::string> url, std::string title)
    : app_(app), label_(std::move(label)), url_(std::move(url)), titles_{std::move(title)} {}

template <class F>
auto TestWindow::on_main(F&& fn) const {
    using R = std::invoke_result_t<F&>;
    return app_.main_thread().call(std::forward<F>(fn), R(fail("the event loop has ended")));
}

std::optional<std::string> TestWindow::url() const {
    return app_.main_thread().call([this]() -> std::optional<std::string> {
        std::lock_guard lock(mutex_);
        return url_;
    });
}

bool TestWindow::is_focused() const {
    return app_.main_thread().call([this] { return app_.focused() == label_; });
}

Status TestWindow::focus() {
    return on_main([this]() -> Status {
        {
            std::lock_guard lock(mutex_);
            ++focus_calls_;
        }
        app_.set_focused(label_);
        return {};
    });
}

Status TestWindow::unminimize() {
    return on_main([this]() -> Status {
        std::lock_guard lock(mutex_);
        ++unminimize_calls_;
        return {};
    });
}

Status TestWindow::set_title(const std::string& title) {
    return on_main([this, &title]() -> Status {
        std::lock_guard lock(mutex_);
        titles_.push_back(title);
        return {};
    });
}

Status TestWindow::close() {
    return on_main([this]() -> Status {
        {
            std::lock_guard lock(mutex_);
            ++close_calls_;
        }
        app_.raise_close_request(*this);
        return {};
    });
}

void TestWindow::eval(std::string script) {
    // The window may be dropped before the main thread gets to the script.
    app_.main_thread().post([self = shared_from_this(), script = std::move(script)]() mutable {
        std::lock_guard lock(self->mutex_);
        self->scripts_.push_back(std::move(script));
    });
}

void TestWindow::set_url(std::optional<std::string> url) {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
}

std::vector<std::string> TestWindow::scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

std::vector<std::string> TestWindow::titles() const {
    std::lock_guard lock(mutex_);
    return titles_;
}

int TestWindow::focus_calls() const {
    std::lock_guard lock(mutex_);
    return focus_calls_;
}

int TestWindow::unminimize_calls() const {
    std::lock_guard lock(mutex_);
    return unminimize_calls_;
}

int TestWindow::close_calls() const {
    std::lock_guard lock(mutex_);
    return close_calls_;
}

}  // namespace quorvel::platform::testing

#include "platform/testing/test_window.hpp"

#include "platform/testing/test_app.hpp"

namespace quorvel::platform::testing {

TestWindow::TestWindow(TestApp& app, std::string label, std::optional<std::string> url, std::string title)
    : app_(app), label_(std::move(label)), url_(std::move(url)) {
    record_.titles.push_back(std::move(title));
}

template <class F>
Status TestWindow::on_main(F&& act) {
    auto done = app_.main_thread().call([&act] { act(); });
    if (!done) return fail(done.error());
    return {};
}

template <class F>
void TestWindow::note(F&& change) {
    std::lock_guard lock(mutex_);
    change(record_);
}

std::optional<std::string> TestWindow::url() const {
    auto shown = app_.main_thread().call([this] { return shown_url(); });
    return shown ? std::move(shown).value() : std::nullopt;
}

std::optional<std::string> TestWindow::shown_url() const {
    std::lock_guard lock(mutex_);
    return url_;
}

bool TestWindow::is_focused() const {
    auto focused = app_.main_thread().call([this] { return app_.focused() == label_; });
    return focused && focused.value();
}

Status TestWindow::focus() {
    return on_main([this] {
        note([](TestWindowRecord& record) { ++record.focus_calls; });
        app_.set_focused(label_);
    });
}

Status TestWindow::unminimize() {
    return on_main([this] { note([](TestWindowRecord& record) { ++record.unminimize_calls; }); });
}

Status TestWindow::set_title(const std::string& title) {
    return on_main([this, &title] { note([&title](TestWindowRecord& record) { record.titles.push_back(title); }); });
}

Status TestWindow::close() {
    return on_main([this] {
        note([](TestWindowRecord& record) { ++record.close_calls; });
        // Without the lock: the handler may ask this window anything.
        app_.raise_close_request(*this);
    });
}

void TestWindow::eval(std::string script) {
    // The window may be dropped before the main thread gets to the script.
    app_.main_thread().post([self = shared_from_this(), script = std::move(script)]() mutable {
        self->note([&script](TestWindowRecord& record) { record.scripts.push_back(std::move(script)); });
    });
}

void TestWindow::set_url(std::optional<std::string> url) {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
}

TestWindowRecord TestWindow::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

}  // namespace quorvel::platform::testing

/*
 * Plays the part of a window in tests by counting and storing requests instead of drawing
 * anything. Operations run on the app's main thread and stop early once the window is closed; what
 * they change is kept under a mutex. The test's own setters and `record` take just that mutex, so
 * they make no thread check. Scripts take another path: they are queued to the main thread and
 * recorded when their turn comes.
 */
#include "platform/testing/test_window.hpp"

#include "platform/testing/test_app.hpp"

namespace quorvel::platform::testing {

TestWindow::TestWindow(TestApp& app, std::string label, std::optional<std::string> url, std::string title)
    : app_(app), label_(std::move(label)), url_(std::move(url)) {
    // With the first title stored here, `titles.back()` in `facts` has an element to read even
    // before `set_title` is called.
    record_.titles.push_back(std::move(title));
}

template <class F>
Status TestWindow::while_open(std::string_view what, F&& act) {
    // The thread check comes before the read of `closed_`, which the mutex does not guard.
    app_.main_thread().require_current(what);
    if (closed_) return fail("the window is closed");
    act();
    return {};
}

template <class F>
void TestWindow::note(F&& change) {
    std::lock_guard lock(mutex_);
    change(record_);
}

std::optional<std::string> TestWindow::url() const {
    app_.main_thread().require_current("Window::url");
    if (closed_) return std::nullopt;
    std::lock_guard lock(mutex_);
    return url_;
}

bool TestWindow::is_focused() const {
    app_.main_thread().require_current("Window::is_focused");
    return !closed_ && app_.focused() == label_;
}

Result<WindowFacts> TestWindow::facts() const {
    // This call also makes the thread check for `facts`, and it asks the app about focus before
    // the mutex is taken.
    const bool focused = is_focused();
    if (closed_) return fail("the window is closed");
    std::lock_guard lock(mutex_);
    WindowFacts facts = facts_;
    facts.title = record_.titles.back();
    facts.focused = focused;
    return facts;
}

Status TestWindow::focus() {
    return while_open("Window::focus", [this] {
        note([](TestWindowRecord& record) { ++record.focus_calls; });
        app_.set_focused(label_);
    });
}

Status TestWindow::unminimize() {
    return while_open("Window::unminimize",
                      [this] { note([](TestWindowRecord& record) { ++record.unminimize_calls; }); });
}

Status TestWindow::set_title(const std::string& title) {
    return while_open("Window::set_title",
                      [this, &title] { note([&title](TestWindowRecord& record) { record.titles.push_back(title); }); });
}

Status TestWindow::toggle_maximize() {
    return while_open("Window::toggle_maximize", [this] {
        // `note` hands out the record alone, so a change to `facts_` takes the mutex itself.
        std::lock_guard lock(mutex_);
        facts_.maximized = !facts_.maximized;
    });
}

Status TestWindow::close() {
    return while_open("Window::close", [this] {
        note([](TestWindowRecord& record) { ++record.close_calls; });
        // Without the lock: the handler may ask this window anything.
        app_.raise_close_request(*this);
    });
}

void TestWindow::eval(std::string script) {
    // The window may be dropped before the main thread gets to the script.
    app_.main_thread().post([self = shared_from_this(), script = std::move(script)]() mutable {
        // A script whose turn comes after the window closed is dropped without a record.
        if (self->closed_) return;
        self->note([&script](TestWindowRecord& record) { record.scripts.push_back(std::move(script)); });
    });
}

void TestWindow::set_url(std::optional<std::string> url) {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
}

void TestWindow::set_facts(WindowFacts facts) {
    std::lock_guard lock(mutex_);
    facts_ = std::move(facts);
}

TestWindowRecord TestWindow::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

}  // namespace quorvel::platform::testing

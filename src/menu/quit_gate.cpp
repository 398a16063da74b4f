/*
 * Asks engine pages whether they agree to end. An exit request or a close request enters through a
 * handler, which holds the event back while a page is being asked. The page's answer, or the timer
 * when no acknowledgement came, leads to finish_page, which moves on to the next page or closes
 * the window. Labels marked as done are not asked again, so the repeated exit or close request
 * gets past the same handler.
 */
#include "menu/quit_gate.hpp"

#include <algorithm>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/final_exit.hpp"
#include "lib/shell.hpp"
#include "menu/page_bridge.hpp"

namespace quorvel::menu {

bool QuitGate::start_asking(const std::string& label) {
    std::lock_guard lock(asked_mutex_);
    // try_emplace leaves an existing entry alone, so asking again cannot turn an acknowledged page
    // back to false.
    return asked_.try_emplace(label, false).second;
}

void QuitGate::acknowledge(const std::string& label) {
    std::lock_guard lock(asked_mutex_);
    asked_[label] = true;
}

void QuitGate::take_answer(const std::string& label) {
    std::lock_guard lock(asked_mutex_);
    asked_.erase(label);
}

bool QuitGate::expire(const std::string& label) {
    std::lock_guard lock(asked_mutex_);
    const auto found = asked_.find(label);
    // No entry means the answer arrived first; true means the page acknowledged and may take as
    // long as it likes to answer.
    if (found == asked_.end() || found->second) return false;
    asked_.erase(found);
    return true;
}

bool QuitGate::is_done(const std::string& label) const {
    std::lock_guard lock(done_mutex_);
    return done_.contains(label);
}

void QuitGate::finish(const std::string& label) {
    std::lock_guard lock(done_mutex_);
    done_.insert(label);
}

bool QuitGate::pass_close(const std::string& label) {
    std::lock_guard lock(done_mutex_);
    return done_.erase(label) > 0;
}

bool compare_labels(const std::string& a, const std::string& b) {
    // char_traits<char> compares as unsigned bytes.
    return std::string_view(a) < std::string_view(b);
}

bool is_page_done(const QuitGate& gate, const std::string& label) { return gate.is_done(label); }

namespace {

std::shared_ptr<QuitGate> gate_of(platform::App& app) { return app.state().get<QuitGate>(); }

}  // namespace

bool ask_page(platform::App& app, platform::Window& window) {
    const auto gate = gate_of(app);
    if (!gate) return false;
    const std::string& label = window.label();
    if (is_page_done(*gate, label)) return false;
    if (!is_engine_page(window)) return false;
    // A page already asked still counts as being asked: the caller holds its event back, but no
    // second command or timer starts.
    if (!gate->start_asking(label)) return true;
    (void)window.focus();
    send_menu_command(window, "quit");
    app.runtime().spawn(quit_timeout(app, gate, label), "quit_timeout");
    return true;
}

bool ask_next_page(platform::App& app) {
    const auto gate = gate_of(app);
    if (!gate) return false;
    std::vector<platform::WindowPtr> windows = app.windows();
    std::ranges::stable_sort(windows, compare_labels, &platform::Window::label);
    // any_of stops at the first page that is asked, which keeps the questions one at a time.
    return std::ranges::any_of(windows, [&](const platform::WindowPtr& window) {
        return !is_page_done(*gate, window->label()) && is_engine_page(*window) && ask_page(app, *window);
    });
}

void finish_page(platform::App& app, QuitGate& gate, const std::string& label) {
    gate.finish(label);
    // During a quit the finished window stays open; the next page is asked, and once none is left
    // the exit is requested anew.
    if (gate.quitting()) {
        if (!ask_next_page(app)) app.request_exit(0);
        return;
    }
    // The done mark set above lets this close through: pass_close uses it up in
    // on_close_requested.
    if (const platform::WindowPtr window = app.window(label)) (void)window->close();
}

// The gate and the label are held by value because the task outlives the ask_page call that
// spawned it.
runtime::Task<void> quit_timeout(platform::App& app, std::shared_ptr<QuitGate> gate, std::string label) {
    co_await runtime::sleep_for(gate->ack_limit());
    if (!gate->expire(label)) co_return;
    // A refused hop means the loop has ended, and with it the run.
    (void)co_await app.main_thread().ask([&] { finish_page(app, *gate, label); });
}

void quit_ack(QuitGate& gate, const std::string& label) { gate.acknowledge(label); }

void quit_answer(platform::App& app, QuitGate& gate, const std::string& label, bool quit) {
    gate.take_answer(label);
    if (quit) {
        finish_page(app, gate, label);
    } else {
        // One refusal ends the whole quit, so a page that agrees later closes just its own window.
        gate.cancel_quit();
    }
}

void on_exit_requested(platform::App& app, platform::ExitRequested& exit) {
    const auto gate = gate_of(app);
    if (!gate) return;
    gate->begin_quit();
    if (ask_next_page(app)) {
        exit.prevent();
        return;
    }
    gate->cancel_quit();
    const auto shell = app.state().get<Shell>();
    // The first request to get here finds stopping false, sets it, is held back and starts
    // final_exit; a later one finds it true and goes through.
    if (!shell || shell->stopping.exchange(true)) return;
    exit.prevent();
    app.runtime().spawn(final_exit(app), "final_exit");
}

void on_close_requested(platform::App& app, platform::Window& window, platform::WindowEvent& event) {
    auto* close = std::get_if<platform::CloseRequested>(&event);
    if (close == nullptr) return;
    const auto gate = gate_of(app);
    if (!gate) return;
    const std::string& label = window.label();
    if (!app.window(label)) return;
    if (gate->pass_close(label)) return;
    if (ask_page(app, window)) close->prevent();
}

}  // namespace quorvel::menu

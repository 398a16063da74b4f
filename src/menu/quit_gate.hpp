#pragma once

// The quit handshake: every open engine page is asked, one at a time in label
// order, before the application ends, and a window's own page before that
// window closes. A page agrees, refuses, or is taken as agreeing when it does
// not acknowledge in time.
//
// `QuitGate` records, per page label, whether the page has been asked
// (`asked`: false until it acknowledges) or has finished (`done`), and whether
// an application quit is in progress. Its two locks are private and held
// only inside one transition, never both at once and never across a call into
// the window system.
//
// The operations run on the main thread, where window questions answer at
// once; the acknowledgement timer runs on the runtime and hops back.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/app.hpp"
#include "platform/run_event.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/window.hpp"

namespace quorvel::menu {

class QuitGate {
public:
    // How long an asked page has to acknowledge before it counts as agreeing.
    static constexpr std::chrono::steady_clock::duration kAckLimit =
        std::chrono::seconds(1) + std::chrono::nanoseconds(200'000'000);

    explicit QuitGate(std::chrono::steady_clock::duration ack_limit = kAckLimit) : ack_limit_(ack_limit) {}
    QuitGate(const QuitGate&) = delete;
    QuitGate& operator=(const QuitGate&) = delete;

    std::chrono::steady_clock::duration ack_limit() const noexcept { return ack_limit_; }

    // Idle -> Asked. False when the page is already asked or acknowledged:
    // nothing is to be sent again.
    bool start_asking(const std::string& label);
    // Idle or Asked -> Acknowledged.
    void acknowledge(const std::string& label);
    // Asked or Acknowledged -> (answered): the label leaves `asked`.
    void take_answer(const std::string& label);
    // Asked -> (timed out): true when the page had not acknowledged, and is
    // then no longer asked. Acknowledged pages stay.
    bool expire(const std::string& label);

    bool is_done(const std::string& label) const;
    // -> Finished.
    void finish(const std::string& label);
    // Finished -> Idle, for the one close that goes through: whether it was
    // finished.
    bool pass_close(const std::string& label);

    void begin_quit() noexcept { quitting_.store(true); }
    void cancel_quit() noexcept { quitting_.store(false); }
    bool quitting() const noexcept { return quitting_.load(); }

private:
    const std::chrono::steady_clock::duration ack_limit_;
    mutable std::mutex asked_mutex_;
    std::map<std::string, bool> asked_;
    mutable std::mutex done_mutex_;
    std::set<std::string> done_;
    std::atomic<bool> quitting_{false};
};

// Byte-wise, shorter first when one is the start of the other.
bool compare_labels(const std::string& a, const std::string& b);
bool is_page_done(const QuitGate& gate, const std::string& label);

// Main thread. Asks the first unfinished engine page in label order: whether
// one is now being asked.
bool ask_next_page(platform::App& app);
// Main thread. Whether this page is (now) being asked.
bool ask_page(platform::App& app, platform::Window& window);
// Main thread. The page agreed or timed out.
void finish_page(platform::App& app, QuitGate& gate, const std::string& label);
// Started by `ask_page`: finishes a page that has not acknowledged in time.
runtime::Task<void> quit_timeout(platform::App& app, std::shared_ptr<QuitGate> gate, std::string label);

// The page commands, where the call arrives (the main thread).
void quit_ack(QuitGate& gate, const std::string& label);
void quit_answer(platform::App& app, QuitGate& gate, const std::string& label, bool quit);

// An exit request, from the run-event handler, and the window-event
// listener (close requests), on the main thread.
void on_exit_requested(platform::App& app, platform::ExitRequested& exit);
void on_close_requested(platform::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace quorvel::menu

#pragma once

// The main-thread executor on the GLib main loop: every hop onto the main
// thread is one idle source that owns the posted function.

#include <glib.h>

#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/main_thread.hpp"

namespace quorvel::platform::gtk {

class GtkMainThread final : public MainThread {
public:
    // The calling thread becomes the main thread.
    GtkMainThread();
    ~GtkMainThread() override;
    GtkMainThread(const GtkMainThread&) = delete;
    GtkMainThread& operator=(const GtkMainThread&) = delete;

    bool is_current() const noexcept override;
    bool post(std::function<void()> fn) override;

    // Called once the event loop has ended: later posts are refused, and
    // functions still queued are dropped unrun, which releases any caller
    // of `call` waiting for them.
    void close();

private:
    struct Job;
    static gboolean dispatch(gpointer data) noexcept;
    static void release(gpointer data) noexcept;

    const std::thread::id owner_;
    std::mutex mutex_;
    bool closed_ = false;
    std::set<GSource*> queued_;
};

}  // namespace quorvel::platform::gtk

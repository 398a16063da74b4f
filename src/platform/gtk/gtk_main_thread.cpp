#include "platform/gtk/gtk_main_thread.hpp"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/log/log.hpp"

namespace quorvel::platform::gtk {

struct GtkMainThread::Job {
    GtkMainThread* owner;
    GSource* source;
    std::function<void()> fn;
};

GtkMainThread::GtkMainThread() : owner_(std::this_thread::get_id()) {}

GtkMainThread::~GtkMainThread() { close(); }

bool GtkMainThread::is_current() const noexcept { return std::this_thread::get_id() == owner_; }

bool GtkMainThread::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    GSource* source = g_idle_source_new();
    g_source_set_name(source, "quorvel: main-thread call");
    // Default priority, not idle: threads wait on these answers, and must not
    // queue behind every redraw.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // The source owns the job from here on; `release` frees it whether the
    // job ran or was dropped.
    auto job = std::make_unique<Job>(Job{this, source, std::move(fn)});
    g_source_set_callback(source, &GtkMainThread::dispatch, job.release(), &GtkMainThread::release);
    queued_.insert(source);
    g_source_attach(source, g_main_context_default());
    return true;
}

gboolean GtkMainThread::dispatch(gpointer data) noexcept {
    auto* job = static_cast<Job*>(data);
    {
        std::lock_guard lock(job->owner->mutex_);
        job->owner->queued_.erase(job->source);
    }
    try {
        job->fn();
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("main-thread call failed: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "main-thread call failed");
    }
    return G_SOURCE_REMOVE;
}

void GtkMainThread::release(gpointer data) noexcept {
    auto* job = static_cast<Job*>(data);
    g_source_unref(job->source);
    std::unique_ptr<Job> owned(job);
}

void GtkMainThread::close() {
    std::vector<GSource*> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.assign(queued_.begin(), queued_.end());
        queued_.clear();
    }
    // Each source still holds its job; destroying it runs `release`.
    for (GSource* source : dropped) g_source_destroy(source);
}

}  // namespace quorvel::platform::gtk

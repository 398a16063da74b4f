/*
 * Builds the context on a dedicated pthread, whose attributes allow the stack size to be set, and
 * blocks the caller until that thread ends. Both sides share one ContextJob on the caller's stack:
 * the caller supplies the record and the thread fills in the result.
 */
#include "lib/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "config/build_context.hpp"
#include "platform/os/stop_program.hpp"

namespace quorvel {
namespace {

struct ContextJob {
    const platform::StoreRecord* record;
    std::optional<platform::Context> result;
};

// Both handlers are here because an exception must not leave a thread's start routine; with
// noexcept it would end in std::terminate, without the message.
void* context_thread_main(void* arg) noexcept {
    auto* job = static_cast<ContextJob*>(arg);
    pthread_setname_np(pthread_self(), "quorvel-context");
    try {
        job->result.emplace(config::context_thread(*job->record));
    } catch (const std::exception& e) {
        platform::stop_program(std::string("failed to build the context: ") + e.what());
    } catch (...) {
        platform::stop_program("failed to build the context");
    }
    return nullptr;
}

}  // namespace

platform::Context make_context_on_thread(const platform::StoreRecord& record) {
    ContextJob job{&record, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, &context_thread_main, &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        // pthread_create returns its error number instead of setting errno, so that value goes to
        // strerror.
        platform::stop_program(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started));
    }
    // The join has to come before the result is read and before `job` goes out of scope, since the
    // thread writes into this frame.
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

}  // namespace quorvel

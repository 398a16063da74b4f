#pragma once

// Shared ownership of an object that must die on the main thread (it holds
// GTK or WebKit references) while references to it travel to other threads.

#include <memory>

#include "platform/main_thread.hpp"

namespace quorvel::platform::gtk {

// The last reference may go on any thread; the object is then destroyed on
// the main thread. Once the event loop has ended it is left to the process's
// end, as nothing may touch GTK any more.
template <class T>
std::shared_ptr<T> main_thread_owned(MainThread& main, std::unique_ptr<T> object) {
    return std::shared_ptr<T>(object.release(), [&main](T* raw) {
        if (main.is_current()) {
            std::unique_ptr<T> owned(raw);
            return;
        }
        // A job that the ended loop drops unrun leaves the object alone.
        (void)main.post([raw] { std::unique_ptr<T> owned(raw); });
    });
}

}  // namespace quorvel::platform::gtk

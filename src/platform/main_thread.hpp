#pragma once

// The one way onto the main thread. Windows, web views and menus live there;
// every other thread reaches them through `post` (never waits) or `call`
// (waits, with no time limit, for the answer). On the main thread itself
// `call` runs the function at once.

#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace quorvel::platform {

class MainThread {
public:
    virtual ~MainThread() = default;

    virtual bool is_current() const noexcept = 0;

    // Queues `fn` to run on the main thread. Returns false when the event
    // loop can no longer take work; `fn` is then dropped without running.
    virtual bool post(std::function<void()> fn) = 0;

    // Runs `fn` on the main thread and returns its result to the caller.
    // When the loop is gone nothing runs and the result is `fallback`.
    template <class F, class R = std::invoke_result_t<F&>>
        requires(!std::is_void_v<R>)
    R call(F&& fn, R fallback = R{}) {
        if (is_current()) return fn();
        auto done = std::make_shared<std::promise<R>>();
        auto answer = done->get_future();
        if (!post([done, fn = std::forward<F>(fn)]() mutable { done->set_value(fn()); })) return fallback;
        try {
            return answer.get();
        } catch (const std::future_error&) {  // the loop dropped it unrun
            return fallback;
        }
    }

    // The same for a function without result: returns once it has run, or
    // at once when the loop is gone.
    template <class F>
        requires std::is_void_v<std::invoke_result_t<F&>>
    void call(F&& fn) {
        if (is_current()) return fn();
        auto done = std::make_shared<std::promise<void>>();
        auto answer = done->get_future();
        if (!post([done, fn = std::forward<F>(fn)]() mutable {
                fn();
                done->set_value();
            }))
            return;
        try {
            answer.get();
        } catch (const std::future_error&) {  // the loop dropped it unrun
        }
    }
};

}  // namespace quorvel::platform

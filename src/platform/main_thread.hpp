#pragma once

// The one way onto the main thread. Windows, web views and menus live there;
// every other thread reaches them through `post` (never waits), `ask` (a task
// awaits the answer suspended) or `call` (a thread outside the runtime blocks
// for it). Both wait with no time limit; on the main thread itself they run
// the function at once. When the event loop has ended, nothing runs and the
// outcome is the error "the event loop has ended".

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/result.hpp"

namespace quorvel::platform {

inline constexpr const char* kLoopEnded = "the event loop has ended";

namespace detail {

template <class F>
using Answer = Result<std::invoke_result_t<F&>>;

template <class F>
Answer<F> answer_of(F& fn) {
    return run_catching(fn, "main-thread call");
}

// One asked function and the task that awaits its answer. It answers once:
// with the function's outcome when the main thread runs it, or with the
// loop-ended error when the loop drops it unrun (destroying it unanswered).
// The work guard keeps the task's executor alive until then.
template <class F, class Handler>
class Asked {
public:
    Asked(F fn, Handler handler)
        : fn_(std::move(fn)),
          handler_(std::move(handler)),
          work_(asio::make_work_guard(asio::get_associated_executor(*handler_))) {}
    ~Asked() {
        if (handler_) answer(fail(kLoopEnded));
    }
    Asked(const Asked&) = delete;
    Asked& operator=(const Asked&) = delete;

    void run() { answer(answer_of(fn_)); }

private:
    // The task resumes on its own executor, never on the main thread.
    void answer(Answer<F> out) {
        auto ex = work_.get_executor();
        asio::post(ex, [handler = std::move(*handler_), out = std::move(out)]() mutable {
            std::move(handler)(std::move(out));
        });
        handler_.reset();
        work_.reset();
    }

    F fn_;
    std::optional<Handler> handler_;
    asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
};

}  // namespace detail

class MainThread {
public:
    virtual ~MainThread() = default;

    virtual bool is_current() const noexcept = 0;

    // Queues `fn` to run on the main thread. Returns false when the event
    // loop can no longer take work; `fn` is then dropped without running.
    virtual bool post(std::function<void()> fn) = 0;

    // Ends the program when called off the main thread: `what` may run on it
    // only, and touching it from elsewhere is a fault of the caller.
    void require_current(std::string_view what) const;

    // Awaitable: `Result<R> r = co_await main.ask([&] { return x; });`
    // (`Status` for a function without result). The task is suspended, holding
    // no runtime worker, until the main thread has run `fn`, and then resumes
    // on its own executor. A throwing `fn` becomes an error value.
    template <class F>
    asio::awaitable<detail::Answer<std::decay_t<F>>> ask(F fn) {
        using Out = detail::Answer<F>;
        if (is_current()) co_return detail::answer_of(fn);
        co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Out)>(
            [this](auto handler, F job) {
                auto asked = std::make_shared<detail::Asked<F, decltype(handler)>>(std::move(job), std::move(handler));
                // A refused post drops `asked` here, which answers the error.
                (void)post([asked] { asked->run(); });
            },
            asio::use_awaitable, std::move(fn));
    }

    // Blocking: for a thread outside the runtime that must wait for the answer.
    // A task uses `ask`, so that it does not hold a worker while it waits.
    template <class F>
    detail::Answer<std::decay_t<F>> call(F&& fn) {
        using Out = detail::Answer<std::decay_t<F>>;
        if (is_current()) return detail::answer_of(fn);
        auto done = std::make_shared<std::promise<Out>>();
        auto answer = done->get_future();
        // The job holds the only reference, so a job dropped unrun breaks the promise.
        if (!post([done = std::move(done), fn = std::forward<F>(fn)]() mutable {
                done->set_value(detail::answer_of(fn));
            })) {
            return fail(kLoopEnded);
        }
        try {
            return answer.get();
        } catch (const std::future_error&) {  // the loop dropped it unrun
            return fail(kLoopEnded);
        }
    }
};

}  // namespace quorvel::platform

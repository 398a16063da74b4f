#pragma once

// A latest-value channel. It always holds one current value; publishing
// replaces it, whether or not anybody listens, and wakes every waiting
// subscriber. A subscriber made at any time reads the current value at once
// and can then wait for the next publication. The channel is closed when its
// sender is destroyed. Usable from any thread.

#include <asio.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/runtime/waiter.hpp"

namespace quorvel::runtime {

namespace detail {

template <class T>
struct WatchState {
    explicit WatchState(T initial) : value(std::move(initial)) {}

    std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    bool closed = false;
    std::uint64_t next_waiter = 0;
    std::map<std::uint64_t, std::unique_ptr<Waiter>> waiters;

    // Takes every parked waiter out under the lock and completes them after it.
    void wake_all(std::unique_lock<std::mutex>& lock) {
        auto parked = std::move(waiters);
        waiters.clear();
        lock.unlock();
        for (auto& [id, waiter] : parked) waiter->complete({});
    }
};

}  // namespace detail

template <class T>
class WatchReceiver {
public:
    // A copy of the current value. The value stays in the channel.
    T borrow() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // Marks the current value as seen and returns a copy of it.
    T borrow_and_update() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return state_->value;
    }

    // Completes with true once a value newer than the last one seen has been
    // published (and marks it seen), or with false when the channel is closed.
    // Supports per-operation cancellation, so it can race a timer.
    asio::awaitable<bool> changed() {
        for (;;) {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->version != seen_) {
                    seen_ = state_->version;
                    co_return true;
                }
                if (state_->closed) co_return false;
            }
            co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::error_code)>(
                [this](auto handler) { park(std::move(handler)); }, asio::use_awaitable);
        }
    }

private:
    template <class T2>
    friend class WatchSender;

    WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, std::uint64_t seen)
        : state_(std::move(state)), seen_(seen) {}

    template <class Handler>
    void park(Handler handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        std::unique_lock lock(state_->mutex);
        if (state_->version != seen_ || state_->closed) {
            lock.unlock();
            detail::make_waiter(std::move(handler))->complete({});
            return;
        }
        const std::uint64_t id = state_->next_waiter++;
        if (slot.is_connected()) {
            slot.assign([weak = std::weak_ptr(state_), id](asio::cancellation_type) {
                auto state = weak.lock();
                if (!state) return;
                std::unique_lock inner(state->mutex);
                auto found = state->waiters.find(id);
                if (found == state->waiters.end()) return;
                auto waiter = std::move(found->second);
                state->waiters.erase(found);
                inner.unlock();
                waiter->complete(asio::error::operation_aborted);
            });
        }
        state_->waiters.emplace(id, detail::make_waiter(std::move(handler)));
    }

    std::shared_ptr<detail::WatchState<T>> state_;
    std::uint64_t seen_;
};

template <class T>
class WatchSender {
public:
    explicit WatchSender(T initial) : state_(std::make_shared<detail::WatchState<T>>(std::move(initial))) {}
    ~WatchSender() {
        if (!state_) return;
        std::unique_lock lock(state_->mutex);
        state_->closed = true;
        state_->wake_all(lock);
    }
    WatchSender(const WatchSender&) = delete;
    WatchSender& operator=(const WatchSender&) = delete;

    void publish(T value) {
        std::unique_lock lock(state_->mutex);
        state_->value = std::move(value);
        ++state_->version;
        state_->wake_all(lock);
    }

    // A new subscriber: it has seen the value current at this moment.
    WatchReceiver<T> subscribe() const {
        std::lock_guard lock(state_->mutex);
        return WatchReceiver<T>(state_, state_->version);
    }

    T current() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

private:
    std::shared_ptr<detail::WatchState<T>> state_;
};

}  // namespace quorvel::runtime

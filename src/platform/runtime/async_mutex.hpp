#pragma once

// An asynchronous mutex guarding a value: waiting for it suspends the task and
// never blocks a thread. Waiters are served in arrival order; unlocking hands
// the lock straight to the next waiter.

#include <asio.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/runtime/waiter.hpp"

namespace quorvel::runtime {

template <class T>
class AsyncMutex;

template <class T>
class AsyncMutexGuard {
public:
    AsyncMutexGuard(AsyncMutexGuard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    AsyncMutexGuard& operator=(AsyncMutexGuard&&) = delete;
    ~AsyncMutexGuard() { unlock(); }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

    void unlock() {
        if (owner_ != nullptr) std::exchange(owner_, nullptr)->release();
    }

private:
    friend class AsyncMutex<T>;
    explicit AsyncMutexGuard(AsyncMutex<T>* owner) : owner_(owner) {}
    AsyncMutex<T>* owner_;
};

template <class T>
class AsyncMutex {
public:
    AsyncMutex() = default;
    explicit AsyncMutex(T value) : value_(std::move(value)) {}
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    asio::awaitable<AsyncMutexGuard<T>> lock() {
        co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::error_code)>(
            [this](auto handler) { acquire(std::move(handler)); }, asio::use_awaitable);
        co_return AsyncMutexGuard<T>(this);
    }

private:
    friend class AsyncMutexGuard<T>;

    template <class Handler>
    void acquire(Handler handler) {
        auto waiter = detail::make_waiter(std::move(handler));
        {
            std::lock_guard lock(mutex_);
            if (locked_) {
                queue_.push_back(std::move(waiter));
                return;
            }
            locked_ = true;
        }
        if (!waiter->complete({})) release();
    }

    // Hands the lock to the next waiter whose task is still there: a waiter
    // whose runtime has gone would never unlock.
    void release() {
        for (;;) {
            std::unique_ptr<detail::Waiter> next;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    locked_ = false;
                    return;
                }
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            if (next->complete({})) return;
        }
    }

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<std::unique_ptr<detail::Waiter>> queue_;
    T value_{};
};

}  // namespace quorvel::runtime

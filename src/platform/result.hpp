#pragma once

// A value or an error message: the shape of every operation that can fail in
// an expected way. Exceptions never stand in for these.

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel::platform {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

using Status = Result<void>;

inline Error fail(std::string message) { return Error{std::move(message)}; }

// The inner outcome of an operation whose own outcome holds another.
template <class T>
Result<T> flatten(Result<Result<T>> nested) {
    if (!nested) return fail(nested.error());
    return std::move(nested).value();
}

// Runs `f` where an exception must not escape (another thread, a C
// callback): a throw becomes the error "{what} failed: {text}".
template <class F>
Result<std::invoke_result_t<F&>> run_catching(F& f, std::string_view what) {
    using R = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<R>) {
            f();
            return Result<void>{};
        } else {
            return Result<R>(f());
        }
    } catch (const std::exception& e) {
        return fail(std::string(what) + " failed: " + e.what());
    } catch (...) {
        return fail(std::string(what) + " failed");
    }
}

}  // namespace quorvel::platform

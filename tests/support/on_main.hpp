#pragma once

// Runs a test's window questions on the test platform's main thread, where
// window operations belong.

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "platform/app.hpp"

namespace quorvel::testing {

template <class F>
auto on_main(platform::App& app, F fn) {
    auto answer = app.main_thread().call(std::move(fn));
    EXPECT_TRUE(answer) << answer.error();
    if constexpr (!std::is_same_v<decltype(answer), platform::Status>) return std::move(answer).value();
}

}  // namespace quorvel::testing

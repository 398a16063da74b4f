#pragma once

// The title and sizes that every window of the shell is built with.

#include <gtest/gtest.h>

#include "platform/window_spec.hpp"

namespace quorvel::testing {

inline void expect_window_settings(const platform::WindowSpec& spec) {
    EXPECT_EQ(spec.title, "Brevitrace");
    EXPECT_EQ(spec.inner_size.width, 1280.0);
    EXPECT_EQ(spec.inner_size.height, 820.0);
    ASSERT_TRUE(spec.min_inner_size);
    EXPECT_EQ(spec.min_inner_size->width, 900.0);
    EXPECT_EQ(spec.min_inner_size->height, 600.0);
    EXPECT_TRUE(spec.title_changed);
    EXPECT_TRUE(spec.download);
}

}  // namespace quorvel::testing

#pragma once

// The default window icon, decoded from icons/32x32.png when the program is
// built.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel::config {

// 32 by 32 pixels, 8-bit RGBA, rows top to bottom.
inline constexpr std::size_t kWindowIconBytes = 32 * 32 * 4;

const std::array<std::uint8_t, kWindowIconBytes>& default_window_icon();

}  // namespace quorvel::config

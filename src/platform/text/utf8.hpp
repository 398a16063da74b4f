#pragma once

// UTF-8 checks for text that comes from outside: the environment, the
// engine's output, paths.

#include <string>
#include <string_view>

namespace quorvel::platform {

bool is_valid_utf8(std::string_view bytes) noexcept;

// The text with every maximal invalid subsequence replaced by U+FFFD, as
// the WHATWG decoder does.
std::string to_utf8_lossy(std::string_view bytes);

// `text` without the white space (as Unicode defines it) at its ends.
// `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace quorvel::platform

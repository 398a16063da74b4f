#pragma once

// Case folding for tests on text that comes from outside (paths).

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace quorvel::platform {

// `text` by the full Unicode default lower-case mapping (a character may
// become several: "İ" becomes "i" and U+0307). Invalid UTF-8 sequences come
// out as U+FFFD. Fails only when the Unicode library cannot run.
Result<std::string> to_lower_case(std::string_view text);

}  // namespace quorvel::platform

#pragma once

// Makes the build-time context on a thread of its own with an 8 MiB stack
// and waits for it.

#include "platform/context/context.hpp"

namespace quorvel {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

platform::Context make_context_on_thread(const platform::StoreRecord& record);

}  // namespace quorvel

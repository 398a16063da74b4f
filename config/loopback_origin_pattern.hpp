#pragma once

// The origin pattern of the engine pages: plain http on the host 127.0.0.1,
// any port.

#include <memory>

#include "platform/access/command_access.hpp"

namespace quorvel::config {

inline constexpr const char* kLoopbackOriginSource = "http://127.0.0.1:*";

// Compiles a fresh pattern on every call, so each rule holds its own.
platform::Result<std::shared_ptr<const platform::OriginPattern>> loopback_origin_pattern();

}  // namespace quorvel::config

/*
 * Turns the fixed loopback pattern text into a compiled pattern or an error.
 */
#include "config/loopback_origin_pattern.hpp"

namespace quorvel::config {

platform::Result<std::shared_ptr<const platform::OriginPattern>> loopback_origin_pattern() {
    return platform::OriginPattern::compile(kLoopbackOriginSource);
}

}  // namespace quorvel::config

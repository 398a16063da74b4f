#include "platform/os/stop_program.hpp"

#include <unistd.h>

#include <cstdlib>

namespace quorvel::platform {

void stop_program(std::string_view message) noexcept {
    // Plain write(2): nothing here may allocate, lock or flush library state.
    auto put = [](std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
            if (n <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    put(message);
    put("\n");
    std::abort();
}

}  // namespace quorvel::platform

#pragma once

// The update server's address and the public key for update signatures:
// build settings that each executable links in, the program those of the
// CMake cache variables, a test build its own.

namespace quorvel::config {

// Scheme and host, no trailing slash.
const char* update_server();
const char* updater_pubkey();

}  // namespace quorvel::config

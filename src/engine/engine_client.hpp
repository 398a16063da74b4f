#pragma once

// The HTTP client for the engine: the session token on every request and a
// 10 s limit per request.

#include <string>

#include "platform/http/http_client.hpp"

namespace quorvel::engine {

// Stops the program when the client cannot be built; with a token of
// hexadecimal characters that does not happen.
platform::HttpClient engine_client(const std::string& token);

}  // namespace quorvel::engine

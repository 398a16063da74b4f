/*
 * Wraps client creation so that callers receive a plain client and have no error result to check.
 */
#include "engine/engine_client.hpp"

#include <chrono>

#include "platform/os/stop_program.hpp"

namespace quorvel::engine {

namespace {
constexpr std::chrono::milliseconds kRequestLimit = std::chrono::seconds(10);
}  // namespace

platform::HttpClient engine_client(const std::string& token) {
    auto client = platform::HttpClient::create({{"X-Quorvel-Token", token}}, kRequestLimit);
    // Does not return, so value() below is reached only with a client.
    if (!client) platform::stop_program("cannot build the engine's HTTP client: " + client.error());
    return std::move(client).value();
}

}  // namespace quorvel::engine

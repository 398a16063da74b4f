#pragma once

// The page command with which the gate page starts a session: waits for the
// engine start to end and answers the session address or why it failed.

#include <chrono>
#include <string>

#include "lib/shell.hpp"
#include "platform/result.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel {

inline constexpr std::chrono::seconds kOpenAppTimeLimit{200};

// The address under which pages open the engine's session: the base address,
// "__quorvel/session?t=" and the token.
std::string session_address(const engine::EngineHandle& engine);

// The engine's base address, "__quorvel/session?t=" and the session token;
// or "The drawing engine is taking too long to start.", "channel closed",
// the engine's start failure, or "engine stopped".
runtime::Task<platform::Result<std::string>> open_app(Shell& shell);

// The same with another time limit, so tests need not wait 200 s.
runtime::Task<platform::Result<std::string>> open_app(Shell& shell, std::chrono::steady_clock::duration limit);

}  // namespace quorvel

#pragma once

// The one road from the shell into the engine's pages: a short script that
// calls the page hook `window.__btMenu` with a command and an optional
// argument, evaluated only in a window that shows an engine page.
//
// The plain forms are for the main thread, where they answer at once, and
// for threads outside the runtime, which they block until the main thread
// answers. Coroutines on the runtime use the co_ forms, which wait for the
// main thread suspended.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::menu {

// The text as a JSON string literal; the empty text for bytes that are not
// UTF-8.
std::string json_string(std::string_view text);

// "window.__btMenu && window.__btMenu(" the command, ", ", the argument or
// the bare word undefined, ")".
std::string hook_call(std::string_view command, const std::optional<std::string>& argument);

// Whether the address, parsed, has exactly the host 127.0.0.1.
bool is_engine_address(const std::optional<std::string>& url);

// From one snapshot of the open windows: the first focused one, else "main",
// else the first; nothing when none is open.
std::optional<std::string> choose_target(const std::vector<platform::WindowInfo>& windows);

platform::WindowPtr target_window(platform::App& app);
bool is_engine_page(platform::Window& window);
// Hands the hook call to the window's page when it shows an engine page;
// does not wait for the script to run.
void send_menu_command(platform::Window& window, std::string_view command,
                       const std::optional<std::string>& argument = std::nullopt);

runtime::Task<platform::WindowPtr> co_target_window(platform::App& app);
runtime::Task<bool> co_is_engine_page(platform::App& app, platform::WindowPtr window);
runtime::Task<void> co_send_menu_command(platform::App& app, platform::WindowPtr window, std::string command,
                                         std::optional<std::string> argument = std::nullopt);

}  // namespace quorvel::menu

/*
 * Picks the window that a menu command is meant for and runs a hook call in its page. A command
 * passes from a snapshot of the windows through choose_target and the address test to eval, with
 * the script text made by hook_call. The plain and the co_ forms share these pieces and differ in
 * how they wait for the main thread, so a change of rule belongs in choose_target or
 * is_engine_address.
 */
#include "menu/page_bridge.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/text/url.hpp"

namespace quorvel::menu {

std::string json_string(std::string_view text) {
    try {
        // dump throws on invalid UTF-8. Otherwise it quotes and escapes, so a quote or line break
        // in the text does not end the literal.
        return nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::type_error&) {  // not UTF-8
        return std::string();
    }
}

std::string hook_call(std::string_view command, const std::optional<std::string>& argument) {
    // The test before "&&" makes the script do nothing on a page without the hook. "openPath" with
    // "/a" gives window.__btMenu && window.__btMenu("openPath", "/a").
    return "window.__btMenu && window.__btMenu(" + json_string(command) + ", " +
           (argument ? json_string(*argument) : std::string("undefined")) + ")";
}

bool is_engine_address(const std::optional<std::string>& url) {
    if (!url) return false;
    auto parsed = platform::parse_url(*url);
    // Any port passes, but the name "localhost" does not.
    return parsed && parsed->host == "127.0.0.1";
}

std::optional<std::string> choose_target(const std::vector<platform::WindowInfo>& windows) {
    const auto focused = std::find_if(windows.begin(), windows.end(), [](const auto& info) { return info.focused; });
    if (focused != windows.end()) return focused->label;
    const auto main =
        std::find_if(windows.begin(), windows.end(), [](const auto& info) { return info.label == "main"; });
    if (main != windows.end()) return main->label;
    if (!windows.empty()) return windows.front().label;
    return std::nullopt;
}

namespace {

platform::WindowPtr window_of(platform::App& app, platform::Result<std::vector<platform::WindowInfo>> windows) {
    if (!windows) return nullptr;
    const auto label = choose_target(windows.value());
    return label ? app.window(*label) : nullptr;
}

}  // namespace

platform::WindowPtr target_window(platform::App& app) {
    return window_of(app, app.main_thread().call([&app] { return app.window_infos(); }));
}

bool is_engine_page(platform::Window& window) { return is_engine_address(window.url()); }

void send_menu_command(platform::Window& window, std::string_view command, const std::optional<std::string>& argument) {
    if (!is_engine_page(window)) return;
    window.eval(hook_call(command, argument));
}

// Questions are named, not temporaries of the co_await: GCC 12 destroys
// such temporaries twice.
runtime::Task<platform::WindowPtr> co_target_window(platform::App& app) {
    auto snapshot = [&app] { return app.window_infos(); };
    auto windows = co_await app.main_thread().ask(std::move(snapshot));
    co_return window_of(app, std::move(windows));
}

runtime::Task<bool> co_is_engine_page(platform::App& app, platform::WindowPtr window) {
    if (!window) co_return false;
    auto address = [window] { return window->url(); };
    auto url = co_await app.main_thread().ask(std::move(address));
    // This covers a question that failed on its way to the main thread; a window without an
    // address is caught by is_engine_address.
    if (!url) co_return false;
    co_return is_engine_address(url.value());
}

// The strings are taken by value, not as views, since they must last in the frame across the
// suspension. A null window ends at the test, before it is used.
runtime::Task<void> co_send_menu_command(platform::App& app, platform::WindowPtr window, std::string command,
                                         std::optional<std::string> argument) {
    // Awaited apart from the test: GCC 12 passes the arguments of a call
    // awaited inside "!" wrongly.
    const bool engine_page = co_await co_is_engine_page(app, window);
    if (!engine_page) co_return;
    window->eval(hook_call(command, argument));
}

}  // namespace quorvel::menu

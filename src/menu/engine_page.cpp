#include "menu/engine_page.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "platform/text/url.hpp"

namespace quorvel::menu {

bool is_engine_page(platform::Window& window) {
    const auto address = window.url();
    if (!address) return false;
    const auto url = platform::parse_url(*address);
    return url && url.value().host == "127.0.0.1";
}

void send_menu_command(platform::Window& window, std::string_view command) {
    if (!is_engine_page(window)) return;
    // JSON quoting and escaping makes the command one string literal in the script.
    const std::string name = nlohmann::json(std::string(command)).dump();
    window.eval("window.__btMenu && window.__btMenu(" + name + ", undefined)");
}

}  // namespace quorvel::menu

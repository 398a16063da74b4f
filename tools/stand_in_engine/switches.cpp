/*
 * Turns environment variables into a Switches value through three small readers; a variable that
 * is unset leaves its switch at the default.
 */
#include "switches.hpp"

#include <cstdlib>
#include <string_view>

namespace stand_in {
namespace {

// Keeps unset apart from empty, which announce_text relies on.
std::optional<std::string> text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<int> number(const char* name) {
    auto value = text(name);
    // Empty counts as unset, so an empty STANDIN_HEALTH_STATUS keeps 200; text that isn't a number
    // becomes 0 through atoi.
    if (!value || value->empty()) return std::nullopt;
    return std::atoi(value->c_str());
}

// Only exactly "1" turns a flag on; "true" leaves it off.
bool flag(const char* name) { return text(name) == "1"; }

}  // namespace

Switches read_switches() {
    Switches s;
    s.report_path = text("STANDIN_REPORT");
    s.announce_text = text("STANDIN_ANNOUNCE_TEXT");
    s.announce_delay_ms = number("STANDIN_ANNOUNCE_DELAY_MS").value_or(0);
    s.exit_before_announce = number("STANDIN_EXIT_BEFORE_ANNOUNCE");
    s.signal_before_announce = number("STANDIN_SIGNAL_BEFORE_ANNOUNCE");
    s.exit_after_announce = flag("STANDIN_EXIT_AFTER_ANNOUNCE");
    s.health_status = number("STANDIN_HEALTH_STATUS").value_or(s.health_status);
    if (auto body = text("STANDIN_HEALTH_BODY")) s.health_body = *body;
    s.refuse_ms = number("STANDIN_REFUSE_MS").value_or(0);
    s.ignore_quit = flag("STANDIN_IGNORE_QUIT");
    s.ignore_stdin_eof = flag("STANDIN_IGNORE_STDIN_EOF");
    const auto page_quit = text("STANDIN_PAGE_QUIT").value_or("agree");
    // Any other word leaves the default, Agree.
    if (page_quit == "never-ack") s.page_quit = PageQuit::NeverAck;
    if (page_quit == "refuse") s.page_quit = PageQuit::Refuse;
    return s;
}

}  // namespace stand_in

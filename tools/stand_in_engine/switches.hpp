#pragma once

// The stand-in's switches, read once from its own environment. Each one
// makes it misbehave in one way that the shell must survive.

#include <optional>
#include <string>

namespace stand_in {

enum class PageQuit {
    Agree,     // acknowledges "quit" and agrees
    NeverAck,  // never acknowledges
    Refuse,    // acknowledges and refuses
};

struct Switches {
    // STANDIN_REPORT: where to write the start-up report.
    std::optional<std::string> report_path;
    // STANDIN_ANNOUNCE_TEXT: bytes written in place of the announcement line,
    // "{port}" replaced by the port; empty means no announcement at all. Also
    // how a test sends lines that are not UTF-8.
    std::optional<std::string> announce_text;
    // STANDIN_ANNOUNCE_DELAY_MS: a late announcement.
    int announce_delay_ms = 0;
    // STANDIN_EXIT_BEFORE_ANNOUNCE: writes to standard error, then exits
    // with this code before announcing.
    std::optional<int> exit_before_announce;
    // STANDIN_SIGNAL_BEFORE_ANNOUNCE: raises this signal before announcing.
    std::optional<int> signal_before_announce;
    // STANDIN_EXIT_AFTER_ANNOUNCE=1: announces and exits at once.
    bool exit_after_announce = false;
    // STANDIN_HEALTH_STATUS / STANDIN_HEALTH_BODY: the health answer.
    int health_status = 200;
    std::string health_body = R"({"ok":true})";
    // STANDIN_REFUSE_MS: connections are refused this long after announcing.
    int refuse_ms = 0;
    // STANDIN_IGNORE_QUIT=1 / STANDIN_IGNORE_STDIN_EOF=1: keeps running after
    // the quit request / after its standard input closed.
    bool ignore_quit = false;
    bool ignore_stdin_eof = false;
    // STANDIN_PAGE_QUIT: agree (default), never-ack or refuse.
    PageQuit page_quit = PageQuit::Agree;
};

Switches read_switches();

}  // namespace stand_in

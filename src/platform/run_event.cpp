/*
 * Passes run events to an optional handler, logging what it throws so that backends never see an
 * exception, and reads the exit decision back from the event.
 */
#include "platform/run_event.hpp"

#include <exception>
#include <string>

#include "platform/log/log.hpp"

namespace quorvel::platform {

void deliver_run_event(App& app, const RunEventHandler& handler, RunEvent& event) {
    if (!handler) return;
    try {
        handler(app, event);
    } catch (const std::exception& e) {
        log::error(log::kPlatform, [&] { return std::string("run-event handler failed: ") + e.what(); });
    } catch (...) {
        log::error(log::kPlatform, "run-event handler failed");
    }
}

bool exit_goes_through(App& app, const RunEventHandler& handler, int code, bool can_prevent) {
    // With can_prevent false, prevent() stores false, so the exit goes through even if the handler
    // calls it.
    RunEvent event = ExitRequested(code, can_prevent);
    deliver_run_event(app, handler, event);
    return !std::get<ExitRequested>(event).prevented();
}

}  // namespace quorvel::platform

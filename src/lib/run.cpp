/*
 * Registers the handlers, shared objects and setup hook with an application builder, makes the
 * context, then builds the application and gives control to its event loop. A failed build stops
 * the program with the reason.
 */
#include "lib/run.hpp"

#include <memory>
#include <string>
#include <vector>

#include "lib/context_thread.hpp"
#include "lib/dispatch_command.hpp"
#include "lib/setup.hpp"
#include "menu/open_requests.hpp"
#include "menu/pending_open.hpp"
#include "menu/quit_gate.hpp"
#include "menu/run_events.hpp"
#include "platform/app_builder.hpp"
#include "platform/os/stop_program.hpp"

namespace quorvel {

void run(int argc, char** argv) {
    platform::AppBuilder builder;
    builder.args(std::vector<std::string>(argv, argv + argc));
    builder.single_instance(&menu::start_second_instance);
    builder.updater().file_dialogs();
    // These two objects are what the page commands look up by type; unregistered, quit_ack,
    // quit_answer and take_pending_open would be rejected.
    builder.manage(std::make_shared<menu::PendingOpen>());
    builder.manage(std::make_shared<menu::QuitGate>());
    builder.invoke_handler(&dispatch_command);
    builder.on_window_event(&menu::on_close_requested);
    builder.setup(&setup);

    // This blocks until the context thread has finished, so the build below has a complete
    // context.
    platform::Context context = make_context_on_thread(platform::packaged_assets());

    auto app = std::move(builder).build(std::move(context));
    if (!app) platform::stop_program("error while building quorvel: " + app.error());
    app.value()->run(&menu::on_run_event);
    // A virtual call does not carry [[noreturn]] for the compiler; run() ends the process.
    __builtin_unreachable();
}

}  // namespace quorvel

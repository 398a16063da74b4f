#include "config/build_context.hpp"
#include "config/loopback_origin_pattern.hpp"
#include "platform/os/stop_program.hpp"

namespace quorvel::config {
namespace {

using platform::AccessRule;

const std::vector<std::string> kMainOnly = {"main"};
const std::vector<std::string> kEveryWindow = {"job-*", "main"};

AccessRule local_rule(const std::vector<std::string>& windows) {
    return AccessRule{.context = AccessRule::Context::Local, .origin = nullptr, .windows = windows, .webviews = {}};
}

// A pattern that does not compile is a fault of the program itself; there is
// no table to fall back to.
AccessRule loopback_rule(const std::vector<std::string>& windows) {
    auto pattern = loopback_origin_pattern();
    if (!pattern) {
        platform::stop_program("cannot compile the origin pattern of the command access: " + pattern.error());
    }
    return AccessRule{.context = AccessRule::Context::Remote,
                      .origin = std::move(pattern).value(),
                      .windows = windows,
                      .webviews = {}};
}

}  // namespace

platform::AccessConfig command_access() {
    platform::AccessConfig access;
    // The gate page alone starts the session and drives updates.
    for (const char* command : {"open_app", "update_check", "update_install"}) {
        access.allowed.emplace(command, std::vector{local_rule(kMainOnly)});
    }
    // What every page of either kind may ask for, in every window.
    for (const char* command :
         {"pick_folder", "pick_open_path", "pick_save_path", "quit_ack", "quit_answer", "take_pending_open"}) {
        access.allowed.emplace(command, std::vector{local_rule(kEveryWindow), loopback_rule(kEveryWindow)});
    }
    access.app_manifest = true;
    return access;
}

}  // namespace quorvel::config

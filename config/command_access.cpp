#include <string>
#include <vector>

#include "config/build_context.hpp"
#include "config/loopback_origin_pattern.hpp"
#include "platform/builtin/areas.hpp"
#include "platform/builtin/manifests.hpp"
#include "platform/os/stop_program.hpp"

namespace quorvel::config {
namespace {

using platform::AccessRule;

// The program's page commands, each with its rules: the gate page alone
// starts the session and drives updates; every page of either kind, in
// every window, may use the six shared ones.
struct ProgramCommand {
    const char* name;
    bool shared;
};

constexpr ProgramCommand kProgramCommands[] = {
    {"open_app", false},         {"pick_folder", true},   {"pick_open_path", true},
    {"pick_save_path", true},    {"quit_ack", true},      {"quit_answer", true},
    {"take_pending_open", true}, {"update_check", false}, {"update_install", false},
};

const std::vector<std::string> kMainOnly = {"main"};
const std::vector<std::string> kEveryWindow = {"job-*", "main"};

AccessRule local_rule(const std::vector<std::string>& windows) {
    return AccessRule{.context = AccessRule::Context::Local, .origin = nullptr, .windows = windows, .webviews = {}};
}

// A manifest, set or pattern that does not hold together is a fault of the
// program itself; there is no table to fall back to.
[[noreturn]] void broken(const std::string& what) { platform::stop_program("the command access is broken: " + what); }

AccessRule loopback_rule(const std::vector<std::string>& windows) {
    auto pattern = loopback_origin_pattern();
    if (!pattern) broken("cannot compile the origin pattern: " + pattern.error());
    return AccessRule{.context = AccessRule::Context::Remote,
                      .origin = std::move(pattern).value(),
                      .windows = windows,
                      .webviews = {}};
}

// An allow and a deny permission for each page command, and nothing else.
platform::Manifest program_manifest() {
    platform::Manifest manifest;
    for (const ProgramCommand& command : kProgramCommands) platform::add_permission_pair(manifest, command.name);
    return manifest;
}

}  // namespace

platform::ManifestMap permission_manifests() {
    platform::ManifestMap manifests = platform::builtin::shell_manifests();
    manifests.emplace(platform::kProgramManifest, program_manifest());
    return manifests;
}

platform::AccessConfig command_access() {
    platform::AccessConfig access;
    access.manifests = permission_manifests();
    for (const ProgramCommand& command : kProgramCommands) {
        std::vector<AccessRule> rules = command.shared
                                            ? std::vector{local_rule(kEveryWindow), loopback_rule(kEveryWindow)}
                                            : std::vector{local_rule(kMainOnly)};
        access.allowed.emplace(command.name, std::move(rules));
    }
    // The gate page in "main" may call what the shell-wide default set allows.
    auto granted = platform::expand_set(access.manifests, platform::builtin::kShellManifest, platform::kDefaultSet);
    if (!granted) broken(granted.error());
    for (const std::string& command : granted->allowed) {
        access.allowed.emplace(command, std::vector{local_rule(kMainOnly)});
    }
    for (const std::string& command : granted->denied) {
        access.denied.emplace(command, std::vector{local_rule(kMainOnly)});
    }
    access.app_manifest = true;
    return access;
}

}  // namespace quorvel::config

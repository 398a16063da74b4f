/*
 * Looks a call's command up in the area and component tables and settles its reply with the body's
 * value, the body's error or a refusal. `is_builtin_command` shares the lookup with
 * `run_builtin_command`, so a name it accepts may still have no body to run.
 */
#include "platform/builtin/builtin_commands.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "platform/builtin/areas.hpp"
#include "platform/page_api/page_commands.hpp"

namespace quorvel::platform::builtin {
namespace {

struct Found {
    const Area* area;
    const AreaCommand* command;
};

// Splits at the first colon: `menu:popup` gives the key `menu` and the command `popup`. A name
// without a colon, or a known area without that command, finds nothing. The pointers lead into
// static tables and outlive the call.
std::optional<Found> find_command(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view key = name.substr(0, colon);
    const std::string_view command = name.substr(colon + 1);
    for (const std::span<const Area> group : {areas(), components()}) {
        const auto area = std::ranges::find(group, key, &Area::key);
        if (area == group.end()) continue;
        const auto found = std::ranges::find(area->commands, command, &AreaCommand::name);
        if (found == area->commands.end()) return std::nullopt;
        return Found{&*area, &*found};
    }
    return std::nullopt;
}

}  // namespace

bool is_builtin_command(std::string_view command) { return find_command(command).has_value(); }

void run_builtin_command(App& app, PageCall call) {
    const std::optional<Found> found = find_command(call.command);
    // Tested before the null body, since the commands of such an area have no body either and
    // would answer "not found".
    if (found && !found->area->not_offered.empty()) {
        call.reply.reject(not_offered_text(call.command, found->area->not_offered));
        return;
    }
    if (!found || found->command->body == nullptr) {
        call.reply.reject(not_found_text(call.command));
        return;
    }
    // A body that throws still answers, so that the page's call settles.
    std::optional<Result<nlohmann::json>> answer;
    try {
        answer.emplace(found->command->body(app, call));
    } catch (const std::exception& e) {
        answer.emplace(fail(e.what()));
    } catch (...) {
        answer.emplace(fail("the command failed"));
    }
    // Settled outside the `try`, so that an exception from the reply is not taken for a failed
    // body and answered a second time.
    if (*answer) {
        call.reply.resolve(std::move(*answer).value());
    } else {
        call.reply.reject(answer->error());
    }
}

}  // namespace quorvel::platform::builtin

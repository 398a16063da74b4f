// The resources area: handles that the shell holds for pages. No area this
// shell offers hands one out, so there is none to close.

#include "platform/builtin/areas.hpp"
#include "platform/builtin/call_args.hpp"

namespace quorvel::platform::builtin {
namespace {

// {rid}
Result<nlohmann::json> close_resource(App&, const PageCall& call) {
    const Result<std::uint64_t> rid = CallArgs(call).id("rid");
    if (!rid) return fail(rid.error());
    return fail("no resource is held under the id " + std::to_string(*rid));
}

constexpr AreaCommand kCommands[] = {{"close", true, close_resource}};

}  // namespace

std::span<const AreaCommand> resources_commands() { return kCommands; }

}  // namespace quorvel::platform::builtin

// The application area: who the application is. Its listeners are event
// listeners; this desktop raises no application events of its own.

#include "platform/builtin/areas.hpp"
#include "platform/builtin/event_hub.hpp"
#include "platform/context/context.hpp"

namespace quorvel::platform::builtin {
namespace {

using nlohmann::json;

template <std::string Config::*Field>
Result<json> config_text(App& app, const PageCall&) {
    return json(app.context().config.*Field);
}

// The window shell is built with the application, so it carries its version.
Result<json> shell_version(App& app, const PageCall&) { return json(app.context().package.version.to_string()); }

// The shell is not installed through a package format it could name.
Result<json> bundle_kind(App&, const PageCall&) { return json(); }

Result<json> supports_multiple_windows(App&, const PageCall&) { return json(true); }

constexpr AreaCommand kCommands[] = {
    {"version", true, config_text<&Config::version>},
    {"name", true, config_text<&Config::display_name>},
    {"identifier", true, config_text<&Config::identifier>},
    {"shell_version", true, shell_version},
    {"bundle_kind", true, bundle_kind},
    {"supports_multiple_windows", true, supports_multiple_windows},
    {"add_listener", true, listen},
    {"remove_listener", true, unlisten},
    {"show", false},
    {"hide", false},
    {"exit", false},
    {"default_window_icon", false},
    {"set_theme", false},
    {"set_dock_visibility", false},
    {"list_data_stores", false},
    {"remove_data_store", false},
    {"list_profiles", false},
    {"remove_profile", false},
};

}  // namespace

std::span<const AreaCommand> app_commands() { return kCommands; }

}  // namespace quorvel::platform::builtin

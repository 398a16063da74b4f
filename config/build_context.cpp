/*
 * Gathers the values fixed at build time into one platform::Context. build_context starts from the
 * plain configuration, adds the updater's settings under their component key, then makes the asset
 * store from the caller's record and the package information, and moves the parts into the result.
 * The helpers share no state, and a version text that does not parse ends the program before a
 * context exists.
 */
#include "config/build_context.hpp"

#include <type_traits>

#include "config/build_settings.hpp"
#include "config/identity.hpp"
#include "config/update_settings.hpp"
#include "config/window_icon.hpp"
#include "platform/os/stop_program.hpp"
#include "platform/page_api/global_page_api.hpp"
#include "platform/page_api/page_api.hpp"

namespace quorvel::config {

namespace {

// The platform's icon type and the built-in array must be one type once const and reference are
// dropped. The array holds 32 * 32 * 4 = 4096 bytes, so another size on either side stops the
// build here.
static_assert(std::is_same_v<platform::WindowIcon, std::remove_cvref_t<decltype(default_window_icon())>>);

platform::Config configuration_values() {
    platform::Config config;
    config.display_name = kDisplayName;
    config.version = kVersion;
    config.identifier = kIdentifier;
    // No script rule: the asset scheme adds 'self' and the page's hashes.
    config.content_security_policy =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
        "connect-src ipc: http://ipc.localhost";
    config.local_page_folder = "../ui";
    config.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
    config.minimum_macos_version = "10.13";
    config.disk_image_window = {.width = 660, .height = 400, .app_icon = {180, 170}, .applications_link = {480, 170}};
    config.global_page_api = true;
    return config;
}

nlohmann::json updater_settings() {
    nlohmann::json settings = nlohmann::json::object();
    // The server address ends without a slash, so the path begins with one. The double-braced
    // marks stay in the string as literal text.
    settings["endpoints"] =
        nlohmann::json::array({std::string(update_server()) + "/desktop/{{target}}-{{arch}}/latest.json"});
    settings["pubkey"] = updater_pubkey();
    nlohmann::json windows = nlohmann::json::object();
    windows["installMode"] = "passive";
    settings["windows"] = std::move(windows);
    return settings;
}

// The core page API and the components' page APIs.
std::vector<platform::PageScript> page_scripts() {
    std::vector<platform::PageScript> scripts = platform::page_api_scripts();
    // Appending keeps the core scripts ahead of the components' scripts.
    for (platform::PageScript& script : platform::component_page_scripts()) scripts.push_back(std::move(script));
    return scripts;
}

// Parses the same constant that configuration_values() stores as text, so both versions in the
// context agree.
platform::SemVer package_version() {
    auto version = platform::SemVer::parse(kVersion);
    if (!version) {
        // A constant that does not parse is a broken build.
        platform::stop_program(version.error());
    }
    return std::move(version).value();
}

}  // namespace

platform::Context build_context(const platform::StoreRecord& record) {
    platform::Config config = configuration_values();
    // Has to happen before config is moved into the context below.
    config.component_settings["updater"] = updater_settings();
    auto assets = std::make_unique<platform::AssetStore>(record);
    platform::PackageInfo package{.name = kDisplayName,
                                  .version = package_version(),
                                  .authors = "",
                                  .description = "quorvel desktop shell",
                                  .package_name = "quorvel-desktop"};
    platform::AccessConfig access = command_access();
    return platform::Context{.config = std::move(config),
                             .assets = std::move(assets),
                             .default_icon = default_window_icon(),
                             .package = std::move(package),
                             .access = std::move(access),
                             .page_scripts = page_scripts()};
}

// Passes the reference on, so the record must stay alive at least until this returns.
platform::Context context_thread(const platform::StoreRecord& record) { return build_context(record); }

}  // namespace quorvel::config

// The build-time context: identity, policy, component settings, package
// information and the default window icon.

#include "config/build_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/update_settings.hpp"
#include "platform/page_api/global_page_api.hpp"

namespace quorvel {
namespace {

// Built on first use and then shared by the tests, which get it as const. A test that needs other
// settings, such as the page API turned off, makes a Context of its own.
const platform::Context& context() {
    static const platform::Context built = config::context_thread(platform::packaged_assets());
    return built;
}

TEST(BuildContext, Identity) {
    const auto& config = context().config;
    EXPECT_EQ(config.display_name, "Brevitrace");
    EXPECT_EQ(config.version, "0.3.0");
    EXPECT_EQ(config.identifier, "app.quorvel.desktop");
    EXPECT_EQ(config.local_page_folder, "../ui");
    EXPECT_TRUE(config.global_page_api);
}

TEST(BuildContext, PolicyHasNoScriptRule) {
    const auto& policy = context().config.content_security_policy;
    EXPECT_EQ(policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
              "connect-src ipc: http://ipc.localhost");
    // Without script-src, browsers judge scripts by default-src, and 'self' there does not admit
    // inline ones; an inline script then needs a hash.
    EXPECT_EQ(policy.find("script-src"), std::string::npos);
    // The gate script is admitted through the store's hashes instead.
    ASSERT_TRUE(context().assets);
    EXPECT_EQ(context().assets->csp_hashes("/index.html").size(), 1u);
}

TEST(BuildContext, ComponentSettingsHoldOnlyTheUpdaterInKeyOrder) {
    const auto& settings = context().config.component_settings;
    ASSERT_EQ(settings.size(), 1u);
    // Must hold before the lookup below: operator[] on a const json object has no defined result
    // for a missing key.
    ASSERT_TRUE(settings.contains("updater"));
    // Compared as text, so the order endpoints, pubkey, windows counts too, and the placeholders
    // for target and arch must still be unfilled.
    EXPECT_EQ(settings["updater"].dump(), std::string(R"({"endpoints":[")") + config::update_server() +
                                              R"(/desktop/{{target}}-{{arch}}/latest.json"],"pubkey":")" +
                                              config::updater_pubkey() + R"(","windows":{"installMode":"passive"}})");
}

TEST(BuildContext, PageScriptsOfTheGlobalPageApiGoInOnlyWhenItIsOn) {
    std::vector<std::string> names;
    for (const auto& script : context().page_scripts) names.push_back(script.name);
    // The bridge in a world of its own, then the four of the page's world.
    EXPECT_EQ(names, (std::vector<std::string>{"bridge", "core", "dialog", "updater", "window-state"}));
    // An empty world stands for the page's own, so this holds for the four others and not for
    // bridge.
    for (const auto& script : context().page_scripts) EXPECT_EQ(script.world.empty(), script.name != "bridge");
    EXPECT_EQ(platform::injected_page_scripts(context()).size(), 5u);

    platform::Context off;
    // Scripts are put in before the switch goes off, since a context without scripts would give an
    // empty list either way.
    off.page_scripts = platform::component_page_scripts();
    off.config.global_page_api = false;
    EXPECT_TRUE(platform::injected_page_scripts(off).empty());
}

TEST(BuildContext, PackagingValues) {
    const auto& config = context().config;
    EXPECT_EQ(config.icon_files,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(config.minimum_macos_version, "10.13");
    const auto& dmg = config.disk_image_window;
    // One vector, so that a failure shows the six numbers together. The icon and the link sit 150
    // to either side of the window's middle: 330 - 150 = 180 and 330 + 150 = 480.
    EXPECT_EQ(std::vector<int>({dmg.width, dmg.height, dmg.app_icon.x, dmg.app_icon.y, dmg.applications_link.x,
                                dmg.applications_link.y}),
              std::vector<int>({660, 400, 180, 170, 480, 170}));
}

TEST(BuildContext, PackageInformation) {
    const auto& package = context().package;
    EXPECT_EQ(package.name, "Brevitrace");
    EXPECT_EQ(package.version, (platform::SemVer{0, 3, 0, "", ""}));
    EXPECT_EQ(package.version.to_string(), "0.3.0");
    EXPECT_EQ(package.authors, "");
    EXPECT_EQ(package.description, "quorvel desktop shell");
    EXPECT_EQ(package.package_name, "quorvel-desktop");
}

TEST(BuildContext, DefaultIconIsTheMarkInRgba) {
    const auto& icon = context().default_icon;
    // sizeof looks through the reference, so the bytes must sit in the object itself. At 4 bytes a
    // pixel they make 1024 pixels.
    static_assert(sizeof(icon) == 4096);
    // The mark is ink on paper, both opaque: some pixels near each colour.
    bool ink = false, paper = false;
    for (std::size_t i = 0; i < icon.size(); i += 4) {
        EXPECT_EQ(icon[i + 3], 255) << "pixel " << i / 4;
        const int sum = icon[i] + icon[i + 1] + icon[i + 2];
        // The limits are on the sum of three channels: ink lies below 192, paper above 672. The
        // corner colour sums to 245 + 242 + 234 = 721 and counts as paper.
        ink = ink || sum < 3 * 0x40;
        paper = paper || sum > 3 * 0xe0;
    }
    EXPECT_TRUE(ink);
    EXPECT_TRUE(paper);
    // The top-left corner is paper, #f5f2ea.
    EXPECT_EQ(std::vector<int>(icon.begin(), icon.begin() + 4), std::vector<int>({0xf5, 0xf2, 0xea, 0xff}));
}

}  // namespace
}  // namespace quorvel

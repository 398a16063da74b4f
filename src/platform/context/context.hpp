#pragma once

// The build-time context: everything the window shell is configured with,
// made once at start and read-only afterwards.

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/access/command_access.hpp"
#include "platform/packaged/asset_store.hpp"
#include "platform/result.hpp"

namespace quorvel::platform {

struct SemVer {
    unsigned long major = 0, minor = 0, patch = 0;
    std::string pre, build;
    static Result<SemVer> parse(std::string_view text);
    std::string to_string() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Precedence as semantic versioning orders it: numbers first, a pre-release
// before its release, build metadata ignored. Negative when `a` comes first.
int compare_precedence(const SemVer& a, const SemVer& b);

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Where the disk image's window places its two icons, and its size; read
// only by packaging.
struct DiskImageWindow {
    struct Point {
        int x = 0, y = 0;
    };
    int width = 0, height = 0;
    Point app_icon, applications_link;
};

struct Config {
    std::string display_name;
    std::string version;
    std::string identifier;
    // The policy for the packaged pages; script hashes are added per page.
    std::string content_security_policy;
    std::string local_page_folder;
    std::vector<std::string> icon_files;
    std::string minimum_macos_version;
    DiskImageWindow disk_image_window;
    bool global_page_api = false;
    // Settings of the shell's components, by component name.
    nlohmann::json component_settings = nlohmann::json::object();
};

// A script that the window shell puts into the top frame of every page.
struct PageScript {
    std::string name;
    std::string source;
    // The script world it runs in; empty for the page's own world.
    std::string world;
};

inline constexpr std::size_t kIconSide = 32;
using WindowIcon = std::array<std::uint8_t, kIconSide * kIconSide * 4>;  // RGBA

struct Context {
    Config config;
    std::unique_ptr<AssetStore> assets;
    WindowIcon default_icon{};
    PackageInfo package;
    AccessConfig access;
    std::vector<PageScript> page_scripts;
};

}  // namespace quorvel::platform

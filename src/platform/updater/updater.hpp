#pragma once

// The updater component: finds a newer release in the update manifest,
// downloads its package, checks the package's minisign signature with the
// configured key and installs it in place of the running executable. Every
// failure is an error value with a text for the page, and leaves the
// installation as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/context/context.hpp"
#include "platform/result.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/updater/manifest.hpp"

namespace quorvel::platform::updater {

// The name of the updater's settings among the component settings.
inline constexpr const char* kComponentName = "updater";
// The largest manifest and package the updater takes.
inline constexpr std::uint64_t kManifestLimit = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kPackageLimit = std::uint64_t{512} << 20;

class Updater {
public:
    // From the app's "updater" settings (HTTPS endpoints, public key), its
    // package version and its executable.
    static Result<Updater> build(App& app);

    // The manifest addresses, "{{target}}" and "{{arch}}" filled in.
    const std::vector<std::string>& manifest_urls() const noexcept { return manifest_urls_; }

    // The update the first manifest that answers offers: only a version
    // newer than the running one is one.
    runtime::Task<Result<std::optional<Update>>> check();

    // Downloads the package into a folder of its own, checks its signature
    // and only then replaces the executable with it.
    runtime::Task<Status> download_and_install(const Update& update);

private:
    Updater(runtime::Runtime& runtime, std::vector<std::string> manifest_urls, std::string pubkey, SemVer running,
            std::filesystem::path executable);

    runtime::Runtime* runtime_;
    std::vector<std::string> manifest_urls_;
    std::string pubkey_;
    SemVer running_;
    std::filesystem::path executable_;
};

}  // namespace quorvel::platform::updater

#pragma once

// The update manifest that the update server publishes for each system:
//
//   {"version": "0.4.0",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
//
// `url` is the package (the new executable itself) for that operating
// system and processor; `signature` the text of its minisign signature file.
// Other keys are ignored.

#include <optional>
#include <string>
#include <string_view>

#include "platform/context/context.hpp"
#include "platform/result.hpp"

namespace quorvel::platform::updater {

struct Update {
    SemVer version;
    std::string url;
    std::string signature;
};

// The operating system and processor of this build, as the manifest's
// addresses and platform keys name them ("linux", "x86_64").
std::string_view current_os() noexcept;
std::string_view current_arch() noexcept;

// The endpoint with "{{target}}" and "{{arch}}" filled in.
std::string fill_endpoint(std::string_view endpoint, std::string_view os, std::string_view arch);

// The update that the manifest offers for `platform` ("linux-x86_64"), or
// nothing when its version is not newer than `running`.
Result<std::optional<Update>> read_manifest(std::string_view text, std::string_view platform, const SemVer& running);

// Whether `url` is an absolute https address.
bool is_https(std::string_view url);

}  // namespace quorvel::platform::updater

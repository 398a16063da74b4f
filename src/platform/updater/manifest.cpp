/*
 * Builds the address to ask for updates and reads the manifest that comes back. Reading goes from
 * the outside in: JSON form, version, platform entry, then the package's address and signature. It
 * ends in one of three ways: an update, nothing because the offered version is not newer, or an
 * error naming the first thing found wrong.
 */
#include "platform/updater/manifest.hpp"

#include <nlohmann/json.hpp>

#include "platform/text/url.hpp"

namespace quorvel::platform::updater {
namespace {

using nlohmann::json;

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // is not expanded again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// Null stands for both a missing key and a value that is not a string. The pointer refers into
// `object` and is valid only while that lives.
const json* text_member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &*found : nullptr;
}

}  // namespace

std::string_view current_os() noexcept {
#if defined(__linux__)
    return "linux";
#else
#error "the updater knows no name for this operating system"
#endif
}

// Chosen when compiling, so it names the build and not the machine: a 32-bit x86 build on a 64-bit
// system still answers "i686".
std::string_view current_arch() noexcept {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
#error "the updater knows no name for this processor"
#endif
}

// "{{target}}/{{arch}}" with "linux" and "x86_64" becomes "linux/x86_64".
std::string fill_endpoint(std::string_view endpoint, std::string_view os, std::string_view arch) {
    std::string url(endpoint);
    replace_all(url, "{{target}}", os);
    replace_all(url, "{{arch}}", arch);
    return url;
}

// Text that does not parse as an address counts as not https.
bool is_https(std::string_view url) {
    auto parsed = parse_url(url);
    return parsed && parsed->scheme == "https" && !parsed->host.empty();
}

Result<std::optional<Update>> read_manifest(std::string_view text, std::string_view platform, const SemVer& running) {
    // The last argument turns exceptions off; malformed text yields a discarded value instead.
    const json manifest = json::parse(text, nullptr, false);
    if (manifest.is_discarded()) return fail("the update manifest is not JSON");
    if (!manifest.is_object()) return fail("the update manifest is not a JSON object");

    const json* version_text = text_member(manifest, "version");
    if (version_text == nullptr) return fail("the update manifest has no version");
    auto version = SemVer::parse(version_text->get_ref<const std::string&>());
    if (!version) return fail("the update manifest's version: " + version.error());
    // This comes before the platform lookup, so a manifest without a newer version is no error
    // even if it lacks this platform. Running 0.4.0 against an offered 0.4.0 gives nothing; 0.4.1
    // goes on.
    if (compare_precedence(*version, running) <= 0) return std::optional<Update>();

    const std::string key(platform);
    const auto platforms = manifest.find("platforms");
    // `contains` must come before the subscript, because subscripting a const object with a
    // missing key is undefined.
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(key) ||
        !(*platforms)[key].is_object()) {
        return fail("the update manifest has no package for " + key);
    }
    const json& entry = (*platforms)[key];
    const json* url = text_member(entry, "url");
    const json* signature = text_member(entry, "signature");
    if (url == nullptr) return fail("the update manifest's package for " + key + " has no url");
    if (signature == nullptr) return fail("the update manifest's package for " + key + " has no signature");
    if (!is_https(url->get_ref<const std::string&>())) {
        return fail("the update package address is not https: " + url->get<std::string>());
    }
    // The strings are copied, since `manifest` ends with this call.
    return std::optional<Update>(Update{.version = std::move(version).value(),
                                        .url = url->get<std::string>(),
                                        .signature = signature->get<std::string>()});
}

}  // namespace quorvel::platform::updater

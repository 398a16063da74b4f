/*
 * Keeps the addresses, key, version and executable path that build() gathers, for two separate
 * steps. check() asks the manifest addresses in order and passes the first text it gets to
 * read_manifest(). download_and_install() parses the key and signature, then fetches, verifies and
 * installs in one job. Both steps do their network and file work through runtime_->blocking(),
 * inside a ScratchFolder that is removed on every return path.
 */
#include "platform/updater/updater.hpp"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/http/http_client.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/minisign.hpp"

namespace quorvel::platform::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder of our own for the download, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        // mkdtemp() fills in the X's within `pattern` itself, so path_ is set only after it
        // succeeds. An empty path_ means no folder, for made() and the destructor alike.
        std::string pattern = (fs::temp_directory_path(error) / "quorvel-update-XXXXXX").string();
        if (!error && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }

    bool made() const noexcept { return !path_.empty(); }
    const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

// Each request's whole time, the package's for a slow line.
constexpr std::chrono::seconds kManifestTimeLimit{30};
// A package of the full 512 MiB needs about 437 KiB per second to arrive within this limit.
constexpr std::chrono::minutes kPackageTimeLimit{20};

// `url` into `file`, at most `max_bytes`, over https; the failure's text
// after `what`.
Status fetch(const std::string& url, const fs::path& file, std::uint64_t max_bytes,
             std::chrono::milliseconds time_limit, const std::string& what) {
    auto client = HttpClient::create({}, time_limit);
    if (!client) return fail(what + client.error());
    if (auto fetched = client->download(url, file, max_bytes); !fetched) return fail(what + fetched.error());
    return {};
}

Result<std::string> fetch_manifest(const std::string& url) {
    ScratchFolder scratch;
    if (!scratch.made()) return fail("cannot make a folder for the update manifest");
    const fs::path file = scratch.path() / "latest.json";
    if (Status fetched = fetch(url, file, kManifestLimit, kManifestTimeLimit, "cannot fetch the update manifest: ");
        !fetched) {
        return fail(fetched.error());
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened has failbit without eofbit and is caught here. An empty file
    // passes as empty text, because the failed insertion marks `text`, not `in`.
    if (!in && !in.eof()) return fail("cannot read the update manifest");
    return text.str();
}

}  // namespace

// Only a pointer to the runtime is kept, so the runtime must outlive the updater.
Updater::Updater(runtime::Runtime& runtime, std::vector<std::string> manifest_urls, std::string pubkey, SemVer running,
                 std::filesystem::path executable)
    : runtime_(&runtime),
      manifest_urls_(std::move(manifest_urls)),
      pubkey_(std::move(pubkey)),
      running_(std::move(running)),
      executable_(std::move(executable)) {}

Result<Updater> Updater::build(App& app) {
    if (!app.components().updater) return fail("the updater component is not registered");
    const json& all = app.context().config.component_settings;
    const auto settings = all.find(kComponentName);
    if (settings == all.end() || !settings->is_object()) return fail("the updater has no settings");

    const auto endpoints = settings->find("endpoints");
    if (endpoints == settings->end() || !endpoints->is_array() || endpoints->empty()) {
        return fail("the updater settings name no endpoint");
    }
    std::vector<std::string> urls;
    for (const json& endpoint : *endpoints) {
        if (!endpoint.is_string()) return fail("the updater settings hold an endpoint that is not text");
        std::string url = fill_endpoint(endpoint.get<std::string>(), current_os(), current_arch());
        // Tested after the placeholders are filled, on the address that will be requested. One
        // refused endpoint fails the whole build, even if others would do.
        if (!is_https(url)) return fail("the update endpoint is not https: " + url);
        urls.push_back(std::move(url));
    }
    const auto pubkey = settings->find("pubkey");
    // Only the type is checked here; a malformed key shows up when download_and_install() parses
    // it.
    if (pubkey == settings->end() || !pubkey->is_string()) return fail("the updater settings hold no public key");

    auto executable = app.executable_path();
    if (!executable) return fail(executable.error());
    return Updater(app.runtime(), std::move(urls), pubkey->get<std::string>(), app.context().package.version,
                   std::move(executable).value());
}

runtime::Task<Result<std::optional<Update>>> Updater::check() {
    const std::string platform = std::string(current_os()) + "-" + std::string(current_arch());
    std::optional<Error> last;
    for (const std::string& url : manifest_urls_) {
        // `url` refers into manifest_urls_ while the task is suspended, so the updater must stay
        // alive and in place until the task ends.
        Result<std::string> text = flatten(co_await runtime_->blocking([&url] { return fetch_manifest(url); }));
        if (!text) {
            last = fail(text.error());
            continue;
        }
        // Only a failed fetch moves on to the next address; once a text has arrived, its result is
        // final, even an error.
        co_return read_manifest(*text, platform, running_);
    }
    // build() refuses an empty endpoint list, so getting here means each fetch failed and `last`
    // holds the latest error.
    co_return *last;
}

runtime::Task<Status> Updater::download_and_install(const Update& update) {
    // Both are read before anything is fetched: a broken key or signature
    // needs no download to fail.
    auto key = parse_public_key(pubkey_);
    if (!key) co_return fail(key.error());
    auto signature = parse_signature(update.signature);
    if (!signature) co_return fail(signature.error());
    if (!is_https(update.url)) co_return fail("the update package address is not https: " + update.url);

    // The job borrows everything by reference. The key and signature live in the coroutine's
    // frame, but `update` is the caller's and must last until the task ends.
    co_return flatten(co_await runtime_->blocking([&]() -> Status {
        ScratchFolder scratch;
        if (!scratch.made()) return fail("cannot make a folder for the update download");
        const fs::path package = scratch.path() / "package";
        if (Status fetched =
                fetch(update.url, package, kPackageLimit, kPackageTimeLimit, "cannot download the update: ");
            !fetched) {
            return fetched;
        }
        // The order matters: the file installed is the one just verified, and `scratch` keeps it
        // on disk until replace_executable() has returned.
        if (Status verified = verify_file(*key, *signature, package); !verified) return verified;
        return replace_executable(package, executable_);
    }));
}

}  // namespace quorvel::platform::updater

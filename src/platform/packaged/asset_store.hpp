#pragma once

// The packaged-asset store: the local pages compiled into the program, each
// file kept as one Brotli stream and decoded on every get.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

struct PackagedAsset {
    std::string_view key;  // "/" and the path below the local-page folder
    std::span<const std::uint8_t> stored;
};

struct PageScriptHashes {
    std::string_view page;
    std::span<const std::string_view> scripts;
};

// The constant record that the build-time packer generates. Assets are
// sorted by key (byte order).
struct StoreRecord {
    std::span<const PackagedAsset> assets;
    std::span<const std::string_view> global_script_hashes;
    std::span<const PageScriptHashes> page_script_hashes;
};

class AssetStore {
public:
    explicit AssetStore(const StoreRecord& record) : record_(record) {}

    // The decoded bytes of the asset with exactly this key; nothing when no
    // key matches or its stream fails to decode.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    void iterate(const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& visit) const;
    // The script sources a page's content-security policy admits besides
    // 'self': the hashes for every page, then the page's own.
    std::vector<std::string> csp_hashes(std::string_view key) const;

private:
    StoreRecord record_;
};

// Generated at build time from ui/.
const StoreRecord& packaged_assets();

}  // namespace quorvel::platform

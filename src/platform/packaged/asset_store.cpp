/*
 * Serves packaged files from a sorted, read-only record. A lookup finds the key by binary search
 * and decompresses the stream into a new buffer, while iteration hands out the stored bytes still
 * compressed. The store copies only views, so the data behind the record must outlive it.
 */
#include "platform/packaged/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quorvel::platform {

namespace {

struct DecoderDestroy {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// One whole Brotli stream into a fresh buffer; nothing when the stream is
// corrupt, cut short or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stored) {
    std::unique_ptr<BrotliDecoderState, DecoderDestroy> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;
    std::vector<std::uint8_t> decoded;
    std::array<std::uint8_t, 16384> chunk;
    const std::uint8_t* next_in = stored.data();
    std::size_t available_in = stored.size();
    for (;;) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        const auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Only the part the decoder filled is copied: next_out has moved past the last byte
        // written.
        decoded.insert(decoded.end(), chunk.data(), next_out);
        // The decoder keeps its place in the input while the chunk is reused: 40000 decoded bytes
        // arrive as 16384, 16384 and 7232.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return decoded;
        // The whole input was offered at once, so a request for more means a truncated stream.
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view key) const {
    const auto assets = record_.assets;
    // Binary search relies on the record's byte order; an asset out of order could be missed.
    const auto found = std::lower_bound(assets.begin(), assets.end(), key,
                                        [](const PackagedAsset& asset, std::string_view k) { return asset.key < k; });
    // The search gives the first key not less than the one asked for: "/b" among "/a" and "/c"
    // lands on "/c".
    if (found == assets.end() || found->key != key) return std::nullopt;
    return decode(found->stored);
}

void AssetStore::iterate(
    const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& visit) const {
    for (const auto& asset : record_.assets) visit(asset.key, asset.stored);
}

std::vector<std::string> AssetStore::csp_hashes(std::string_view key) const {
    std::vector<std::string> hashes(record_.global_script_hashes.begin(), record_.global_script_hashes.end());
    const auto pages = record_.page_script_hashes;
    const auto page =
        std::find_if(pages.begin(), pages.end(), [&](const PageScriptHashes& p) { return p.page == key; });
    // A page without an entry of its own still gets the global hashes.
    if (page != pages.end()) hashes.insert(hashes.end(), page->scripts.begin(), page->scripts.end());
    return hashes;
}

}  // namespace quorvel::platform

// The packaged-asset store: the gate page packed from ui/, and a fixture
// folder packed by the same tool that shows its keys and script hashes.

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/packaged/asset_store.hpp"

namespace quorvel::test {
// Declared outside the anonymous namespace so the name has external linkage and can link to a
// definition in another translation unit.
const platform::StoreRecord& fixture_assets();
}

namespace {

using quorvel::platform::AssetStore;
using quorvel::platform::PackagedAsset;
using quorvel::platform::StoreRecord;
using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps line endings untranslated, which the byte-for-byte comparisons depend on. A
// file that cannot be opened records a failure but does not stop the test: the caller gets an
// empty vector.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Builds a hash source as a content security policy spells it, single quotes included.
// sodium_init() returns 1 when the library is already initialised, so repeated calls pass the
// check; only a negative result is a failure.
std::string csp_hash(const Bytes& script) {
    EXPECT_GE(sodium_init(), 0);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, script.data(), script.size());
    // The encoded length already counts the terminating NUL, which lets the array convert to a
    // std::string below.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

// Copies each key, so the result does not depend on views handed to the callback, and keeps
// iteration order, which the tests compare.
std::vector<std::string> keys_of(const AssetStore& store) {
    std::vector<std::string> keys;
    store.iterate([&](std::string_view key, std::span<const std::uint8_t>) { keys.emplace_back(key); });
    return keys;
}

// Every key decodes to the file it was packed from, byte for byte.
void expect_matches_folder(const AssetStore& store, const std::filesystem::path& folder) {
    for (const auto& key : keys_of(store)) {
        auto decoded = store.get(key);
        ASSERT_TRUE(decoded) << key;
        // The leading slash has to go: appending "/gate.js" to a path would count as absolute and
        // replace the folder.
        EXPECT_EQ(*decoded, read_file(folder / key.substr(1))) << key;
    }
}

const AssetStore& ui_store() {
    static const AssetStore store(quorvel::platform::packaged_assets());
    return store;
}

TEST(PackagedAssets, GetMatchesExactKeysOnly) {
    // Each key is one step away from a stored one: no leading slash, other case, a shortened
    // extension, an extra slash, or a bare folder.
    for (std::string_view key : {"index.html", "/INDEX.html", "/Index.html", "/index.htm", "/index.html/", "", "/",
                                 "/fonts", "/fonts/", "//index.html"})
        EXPECT_FALSE(ui_store().get(key)) << '"' << key << '"';
    auto page = ui_store().get("/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, read_file(std::filesystem::path(QUORVEL_UI_DIR) / "index.html"));
}

TEST(PackagedAssets, IterateGivesEveryFileCompressed) {
    const std::vector<std::string> expected{
        "/fonts/OFL-IBMPlexMono.txt",
        "/fonts/OFL-SourceSerif4.txt",
        "/fonts/ibm-plex-mono-latin-400-normal.woff2",
        "/fonts/ibm-plex-mono-latin-500-normal.woff2",
        "/fonts/source-serif-4-latin-opsz-normal.woff2",
        "/gate.css",
        "/gate.js",
        "/index.html",
    };
    // Comparing whole vectors also fixes the order and catches a missing or extra file; the folder
    // check below visits just the keys the store has.
    EXPECT_EQ(keys_of(ui_store()), expected);
    expect_matches_folder(ui_store(), QUORVEL_UI_DIR);

    // What iterate hands out is the stored stream: a store of that one stream
    // decodes it to the file again, and it is not the file itself.
    ui_store().iterate([](std::string_view key, std::span<const std::uint8_t> stored) {
        const Bytes source = read_file(std::filesystem::path(QUORVEL_UI_DIR) / key.substr(1));
        EXPECT_NE(Bytes(stored.begin(), stored.end()), source) << key;
        const PackagedAsset one[] = {{key, stored}};
        auto decoded = AssetStore(StoreRecord{one, {}, {}}).get(key);
        ASSERT_TRUE(decoded) << key;
        EXPECT_EQ(*decoded, source) << key;
    });
}

TEST(PackagedAssets, UndecodableStreamGivesNothing) {
    std::span<const std::uint8_t> gate;
    ui_store().iterate([&](std::string_view key, std::span<const std::uint8_t> stored) {
        if (key == "/gate.js") gate = stored;
    });
    // An unfound key leaves the span empty and stops here. Above two bytes, half the stream is
    // neither empty nor whole: 3 / 2 keeps 1.
    ASSERT_GT(gate.size(), 2u);
    Bytes with_trailing(gate.begin(), gate.end());
    with_trailing.push_back(0);
    const Bytes garbage{0xff, 0xff, 0xff, 0xff, 0x00, 0x13, 0x37};
    const struct {
        const char* name;
        std::span<const std::uint8_t> stored;
    } cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"cut short", gate.first(gate.size() / 2)},
        {"trailing byte", with_trailing},
    };
    for (const auto& c : cases) {
        // The key matches the lookup, so an empty result comes from the stream and not from a
        // missed key.
        const PackagedAsset one[] = {{"/gate.js", c.stored}};
        EXPECT_FALSE(AssetStore(StoreRecord{one, {}, {}}).get("/gate.js")) << c.name;
    }
}

TEST(PackagedAssets, EveryPageAdmitsTheGateScriptOnce) {
    auto gate = ui_store().get("/gate.js");
    ASSERT_TRUE(gate);
    const std::string hash = csp_hash(*gate);
    // A 32-byte digest takes 44 base64 characters; the 8 of 'sha256- with its opening quote and
    // the closing quote make 53.
    EXPECT_EQ(hash.size(), 53u);
    // The list does not depend on the key naming a stored page: unknown and empty keys get the
    // same single hash.
    for (std::string_view key : {"/index.html", "/gate.js", "/gate.css", "/other.html", "index.html", ""})
        EXPECT_EQ(ui_store().csp_hashes(key), std::vector<std::string>{hash}) << key;
}

const AssetStore& fixture_store() {
    static const AssetStore store(quorvel::test::fixture_assets());
    return store;
}

TEST(AssetPacker, KeysKeepCaseAndFoldersInByteOrder) {
    // Upper case sorts before lower case in byte order, so "/Upper.TXT" comes ahead of "/a.js".
    EXPECT_EQ(keys_of(fixture_store()),
              (std::vector<std::string>{"/Upper.TXT", "/a.js", "/lib/b.js", "/page.html", "/plain.html"}));
    expect_matches_folder(fixture_store(), QUORVEL_FIXTURE_DIR);
}

TEST(AssetPacker, PagesAdmitEveryScriptFileAndTheirOwnInlineScripts) {
    const std::filesystem::path folder = QUORVEL_FIXTURE_DIR;
    const std::vector<std::string> files{csp_hash(read_file(folder / "a.js")),
                                         csp_hash(read_file(folder / "lib/b.js"))};
    // Inline hashes follow the file hashes in page order. The newline after two(); is part of the
    // hashed text; dropping it would give another hash.
    auto with_inline = files;
    with_inline.push_back(csp_hash(bytes("one()")));
    with_inline.push_back(csp_hash(bytes("two();\n")));

    EXPECT_EQ(fixture_store().csp_hashes("/page.html"), with_inline);
    EXPECT_EQ(fixture_store().csp_hashes("/plain.html"), files);
    EXPECT_EQ(fixture_store().csp_hashes("/a.js"), files);
}

}  // namespace

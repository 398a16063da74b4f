// quorvel-asset-packer FOLDER OUTPUT [FUNCTION]
//
// Packs every file below FOLDER into a C++ source that defines FUNCTION
// (default quorvel::platform::packaged_assets) returning the store record:
// each file as one Brotli stream, sorted by key, with the content-security
// hashes of the scripts the pages run.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Asset {
    std::string key;
    Bytes source;
    Bytes stored;
};

struct Page {
    std::string key;
    std::vector<std::string> script_hashes;
};

std::optional<Bytes> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<Bytes> compress(const Bytes& source) {
    Bytes stored(BrotliEncoderMaxCompressedSize(source.size()));
    std::size_t size = stored.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, source.size(),
                               source.data(), &size, stored.data()))
        return std::nullopt;
    stored.resize(size);
    return stored;
}

// "'sha256-" + standard Base64 (padded) of the SHA-256 digest + "'".
std::string csp_hash(std::string_view script) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The attribute names of a start tag's text (what stands between the tag name
// and ">"), lower-cased; quoted values are skipped whole.
std::vector<std::string> attribute_names(std::string_view tag) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (is_space(tag[i]) || tag[i] == '/')) ++i;
        std::size_t start = i;
        while (i < tag.size() && !is_space(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        if (i > start) names.push_back(lower(tag.substr(start, i - start)));
        while (i < tag.size() && is_space(tag[i])) ++i;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && is_space(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                std::size_t close = tag.find(tag[i], i + 1);
                i = close == std::string_view::npos ? tag.size() : close + 1;
            } else {
                while (i < tag.size() && !is_space(tag[i])) ++i;
            }
        }
    }
    return names;
}

// The ">" that ends a start tag, past quoted attribute values.
std::size_t tag_close(std::string_view html, std::size_t at) {
    while (at < html.size() && html[at] != '>') {
        if (html[at] == '"' || html[at] == '\'') {
            at = html.find(html[at], at + 1);
            if (at == std::string_view::npos) return at;
        }
        ++at;
    }
    return at < html.size() ? at : std::string_view::npos;
}

// The text of every <script> element without a src attribute, in document
// order: what a page's content-security policy must admit by hash.
std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    const std::string folded = lower(html);
    std::size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos) {
        std::size_t name_end = at + 7;
        if (name_end < folded.size() && !is_space(folded[name_end]) && folded[name_end] != '>' &&
            folded[name_end] != '/') {
            at = name_end;
            continue;
        }
        std::size_t tag_end = tag_close(folded, name_end);
        if (tag_end == std::string::npos) break;
        std::size_t body_end = folded.find("</script", tag_end + 1);
        if (body_end == std::string::npos) body_end = folded.size();
        auto names = attribute_names(html.substr(name_end, tag_end - name_end));
        if (std::find(names.begin(), names.end(), "src") == names.end())
            scripts.push_back(html.substr(tag_end + 1, body_end - tag_end - 1));
        at = body_end;
    }
    return scripts;
}

std::string_view as_text(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool has_extension(const std::string& key, std::string_view extension) {
    return key.size() >= extension.size() &&
           key.compare(key.size() - extension.size(), extension.size(), extension) == 0;
}

// A C++ string literal holding `text` byte for byte.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

void write_bytes(std::ostream& out, const Bytes& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << "0x" << kHex[bytes[i] >> 4] << kHex[bytes[i] & 15] << ',';
    }
    out << '\n';
}

// A list of hashes as a named array, or an empty span when there are none (a
// C++ array cannot be empty).
std::string write_hash_list(std::ostream& out, const std::string& name, const std::vector<std::string>& hashes) {
    if (hashes.empty()) return "{}";
    out << "constexpr std::string_view " << name << "[] = {\n";
    for (const auto& hash : hashes) out << "    " << literal(hash) << ",\n";
    out << "};\n\n";
    return name;
}

std::string generate(const std::vector<Asset>& assets, const std::vector<std::string>& global_hashes,
                     const std::vector<Page>& pages, std::string_view function) {
    std::ostringstream out;
    out << "// Generated by quorvel-asset-packer; do not edit.\n\n"
           "#include \"platform/packaged/asset_store.hpp\"\n\n"
           "namespace {\n\n"
           "using quorvel::platform::PackagedAsset;\n"
           "using quorvel::platform::PageScriptHashes;\n"
           "using quorvel::platform::StoreRecord;\n\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out << "// " << assets[i].key << ": " << assets[i].source.size() << " bytes, stored " << assets[i].stored.size()
            << ".\nconstexpr std::uint8_t kStored" << i << "[] = {";
        write_bytes(out, assets[i].stored);
        out << "};\n\n";
    }
    std::string asset_list = "{}";
    if (!assets.empty()) {
        out << "constexpr PackagedAsset kAssets[] = {\n";
        for (std::size_t i = 0; i < assets.size(); ++i)
            out << "    {" << literal(assets[i].key) << ", kStored" << i << "},\n";
        out << "};\n\n";
        asset_list = "kAssets";
    }
    std::string global_list = write_hash_list(out, "kGlobalScriptHashes", global_hashes);
    std::string page_list = "{}";
    if (!pages.empty()) {
        std::vector<std::string> lists;
        for (std::size_t i = 0; i < pages.size(); ++i)
            lists.push_back(write_hash_list(out, "kPageScripts" + std::to_string(i), pages[i].script_hashes));
        out << "constexpr PageScriptHashes kPageScriptHashes[] = {\n";
        for (std::size_t i = 0; i < pages.size(); ++i)
            out << "    {" << literal(pages[i].key) << ", " << lists[i] << "},\n";
        out << "};\n\n";
        page_list = "kPageScriptHashes";
    }
    out << "constexpr StoreRecord kRecord{" << asset_list << ", " << global_list << ", " << page_list
        << "};\n\n}  // namespace\n\n";

    std::string_view scope, name = function;
    if (auto split = function.rfind("::"); split != std::string_view::npos) {
        scope = function.substr(0, split);
        name = function.substr(split + 2);
    }
    if (!scope.empty()) out << "namespace " << scope << " {\n\n";
    out << "const quorvel::platform::StoreRecord& " << name << "() { return kRecord; }\n";
    if (!scope.empty()) out << "\n}  // namespace " << scope << "\n";
    return out.str();
}

int fail(const std::string& message) {
    std::cerr << "quorvel-asset-packer: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return fail("usage: quorvel-asset-packer FOLDER OUTPUT [FUNCTION]");
    const fs::path folder = argv[1];
    const fs::path output = argv[2];
    const std::string function = argc == 4 ? argv[3] : "quorvel::platform::packaged_assets";
    if (sodium_init() < 0) return fail("libsodium cannot start");

    std::vector<Asset> assets;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        auto source = read_file(it->path());
        if (!source) return fail("cannot read " + it->path().string());
        auto stored = compress(*source);
        if (!stored) return fail("cannot compress " + it->path().string());
        assets.push_back(
            {"/" + it->path().lexically_relative(folder).generic_string(), std::move(*source), std::move(*stored)});
    }
    if (error) return fail("cannot list " + folder.string() + ": " + error.message());
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });

    std::vector<std::string> global_hashes;
    std::vector<Page> pages;
    for (const auto& asset : assets) {
        if (has_extension(asset.key, ".js")) global_hashes.push_back(csp_hash(as_text(asset.source)));
        if (has_extension(asset.key, ".html")) {
            Page page{asset.key, {}};
            for (auto script : inline_scripts(as_text(asset.source))) page.script_hashes.push_back(csp_hash(script));
            pages.push_back(std::move(page));
        }
    }

    const std::string source = generate(assets, global_hashes, pages, function);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) return fail("cannot write " + output.string());
    return 0;
}

/*
 * Parses minisign public keys and signature files and checks a package against them with
 * libsodium. Both parsers split the text into lines, decode base64 of an exact length and cut the
 * bytes at fixed offsets. Verification then needs the two parsed values to carry the same key id,
 * hashes the file, and checks two signatures: one over the hash, and one over the first signature
 * plus the trusted comment. A failure at one step ends the call, so success means that all of them
 * passed.
 */
#include "platform/updater/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/fd.hpp"

namespace quorvel::platform::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The lines of `text` without their ends ("\n" or "\r\n"); a final line end
// adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Exactly `size` bytes of strict base64 (padding included), or nothing.
template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> decode_exact(std::string_view text) {
    // One byte more than expected, so that a longer text shows as such.
    std::array<std::uint8_t, Size + 1> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are set to be ignored, so a space inside the text stops the decoder. Because
    // `end` is passed, stopping early is not an error by itself; the comparison with the end of
    // the text is what rejects trailing characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != Size) {
        return std::nullopt;
    }
    std::array<std::uint8_t, Size> exact{};
    std::memcpy(exact.data(), bytes.data(), Size);
    return exact;
}

// `sodium_init` returns 1 when the library is already initialised, so only negative values are
// failures. The static makes the call happen once and keeps its answer.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The BLAKE2b-512 hash of the file, read in pieces.
Result<std::array<std::uint8_t, 64>> hash_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail("cannot read the update package: " + std::string(std::strerror(errno)));
    crypto_generichash_state state;
    // No key is used, and the maximum output length, 64 bytes, selects the 512-bit hash. The final
    // call must ask for the same length, which the size of `hash` does.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal is repeated; nothing was consumed, so the hash is
        // unaffected.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail("cannot read the update package: " + std::string(std::strerror(errno)));
        if (got == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(got));
    }
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

}  // namespace

Result<MinisignKey> parse_public_key(std::string_view text) {
    const auto invalid = [] { return fail("the update public key is not a minisign public key"); };
    std::vector<std::string_view> lines = lines_of(text);
    // The two-line form is reduced to its key line here, so the checks below handle a single
    // shape. Two lines without the comment prefix are refused by the next check.
    if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) lines.erase(lines.begin());
    if (lines.size() != 1 || !sodium_ready()) return invalid();
    // The 42 bytes are a 2-byte tag, an 8-byte id and a 32-byte key, hence the offsets 2 and 10
    // below.
    const auto bytes = decode_exact<42>(lines[0]);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return invalid();
    MinisignKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, key.id.size());
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}

Result<MinisignSignature> parse_signature(std::string_view text) {
    const auto invalid = [] { return fail("the update signature is not a minisign signature"); };
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix) ||
        !sodium_ready()) {
        return invalid();
    }
    // The 74 bytes are a 2-byte tag, the 8-byte key id and the 64-byte signature. The line after
    // the trusted comment holds a bare 64-byte signature without tag or id.
    const auto signature = decode_exact<74>(lines[1]);
    const auto global = decode_exact<64>(lines[3]);
    if (!signature || !global) return invalid();
    if ((*signature)[0] != 'E') return invalid();
    // The legacy variant ("Ed") signs the file itself rather than its hash;
    // only the hashed one is taken.
    if ((*signature)[1] != 'D') return fail("the update signature is not of the hashed kind");
    MinisignSignature parsed;
    std::memcpy(parsed.key_id.data(), signature->data() + 2, parsed.key_id.size());
    std::memcpy(parsed.signature.data(), signature->data() + 10, parsed.signature.size());
    // Only the text behind the prefix is kept, because the second signature covers the comment
    // without it.
    parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    parsed.global_signature = *global;
    return parsed;
}

Status verify_file(const MinisignKey& key, const MinisignSignature& signature, const std::filesystem::path& file) {
    if (!sodium_ready()) return fail("cannot initialise the signature check");
    // Comparing the ids first reports a wrong key without reading the package.
    if (key.id != signature.key_id) return fail("the update package is signed with another key");
    auto hash = hash_file(file);
    if (!hash) return fail(hash.error());
    // The signed message is the 64-byte hash, not the file's contents; zero means that it matches.
    if (crypto_sign_verify_detached(signature.signature.data(), hash->data(), hash->size(), key.key.data()) != 0) {
        return fail("the update package does not match its signature");
    }
    // The trusted comment is signed together with the signature it follows.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    // The order is part of what was signed: the 64 signature bytes, then the comment. A 20-byte
    // comment makes a message of 84 bytes.
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return fail("the trusted comment of the update signature does not verify");
    }
    return {};
}

}  // namespace quorvel::platform::updater

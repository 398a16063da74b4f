#pragma once

// Signatures in the minisign format: an Ed25519 signature over the BLAKE2b-512
// hash of a file (the hashed variant, "ED"), and a second signature that
// binds the trusted comment to the first.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace quorvel::platform::updater {

struct MinisignKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The key as its base64 line, or the whole public-key file (a comment line
// and the key line).
Result<MinisignKey> parse_public_key(std::string_view text);

// The whole signature file: the untrusted comment, the signature, the
// trusted comment and its signature, one a line. Only the hashed variant is
// taken.
Result<MinisignSignature> parse_signature(std::string_view text);

// Checks the signature of the file's contents and that of the trusted
// comment with `key`.
Status verify_file(const MinisignKey& key, const MinisignSignature& signature, const std::filesystem::path& file);

}  // namespace quorvel::platform::updater

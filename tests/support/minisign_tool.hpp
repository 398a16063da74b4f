#pragma once

// Keys and signatures made by the minisign tool itself, so that the
// updater's check is held against the format's reference implementation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/engine_test_support.hpp"

namespace quorvel::testing {

struct MinisignKeyFiles {
    fs::path public_file;
    fs::path secret_file;
    // The file's second line: the key as the updater's settings hold it.
    std::string public_line() const {
        const std::string text = read_file(public_file);
        const auto start = text.find('\n') + 1;
        return text.substr(start, text.find('\n', start) - start);
    }
};

inline bool run_minisign(const std::string& arguments) {
    const std::string command = std::string(QUORVEL_MINISIGN) + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A key pair without a password, in `folder`.
inline MinisignKeyFiles make_minisign_key(const fs::path& folder, const std::string& name) {
    MinisignKeyFiles key{folder / (name + ".pub"), folder / (name + ".key")};
    EXPECT_TRUE(run_minisign("-G -W -p '" + key.public_file.string() + "' -s '" + key.secret_file.string() + "'"));
    return key;
}

// The signature file's text for `file`; `legacy` signs the file itself
// rather than its hash.
inline std::string minisign_signature(const MinisignKeyFiles& key, const fs::path& file,
                                      const std::string& trusted_comment, bool legacy = false) {
    const fs::path signature = file.string() + ".minisig";
    EXPECT_TRUE(run_minisign(std::string("-S ") + (legacy ? "-l " : "") + "-s '" + key.secret_file.string() + "' -m '" +
                             file.string() + "' -t '" + trusted_comment + "'"));
    return read_file(signature);
}

}  // namespace quorvel::testing

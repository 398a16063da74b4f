// The updater's pieces on their own: the manifest, the minisign check against
// signatures made by the minisign tool, and the atomic replacement.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/updater/install.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/minisign.hpp"
#include "support/engine_test_support.hpp"
#include "support/minisign_tool.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace quorvel::platform::updater;
using platform::SemVer;
using testing::read_file;
using testing::ScratchDir;

// Replaces any earlier contents. The stream is closed by the end of the statement, so a tool or
// function called next reads the complete file.
void write_file(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// Directory order is unspecified, so the names are sorted to let tests compare the whole listing,
// stray files included.
std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UpdateManifest, FillsInTheSystemAndReadsTheOfferForIt) {
    // System and architecture are passed in, so this result does not depend on the machine running
    // the test.
    EXPECT_EQ(fill_endpoint("https://u.example/desktop/{{target}}-{{arch}}/latest.json", "linux", "x86_64"),
              "https://u.example/desktop/linux-x86_64/latest.json");
    EXPECT_EQ(std::string(current_os()), "linux");

    const SemVer running = SemVer::parse("0.3.0").value();
    const std::string package = R"({"url": "https://u.example/p", "signature": "sig"})";
    // Varies only the version and keeps the package entry valid, so a missing offer can only come
    // from the comparison. The notes field shows that unknown members are ignored.
    const auto manifest = [&](const std::string& version) {
        return R"({"version": ")" + version + R"(", "notes": "ignored", "platforms": {"linux-x86_64": )" + package +
               "}}";
    };
    // The result has two layers: an error when the manifest is unusable, and otherwise an optional
    // that is empty when there is nothing newer. A pre-release of 0.4.0 still beats 0.3.0, because
    // the three numbers are compared before the suffix.
    auto offered = read_manifest(manifest("0.4.0-rc.1"), "linux-x86_64", running);
    ASSERT_TRUE(offered) << offered.error();
    ASSERT_TRUE(offered->has_value());
    EXPECT_EQ((*offered)->version.to_string(), "0.4.0-rc.1");
    EXPECT_EQ((*offered)->url, "https://u.example/p");
    EXPECT_EQ((*offered)->signature, "sig");

    // The same version, an older one, and the running one's pre-release are
    // no update, whatever the rest holds.
    for (const char* version : {"0.3.0", "0.2.9", "0.3.0-rc.1", "0.3.0+build.7"}) {
        auto none = read_manifest(manifest(version), "linux-x86_64", running);
        ASSERT_TRUE(none) << version << ": " << none.error();
        EXPECT_FALSE(none->has_value()) << version;
    }
    // The version is judged before the platforms are looked at, so this manifest without packages
    // is no error. The same shape with 0.4.0 is refused in the next test.
    auto older = read_manifest(R"({"version": "0.1.0"})", "linux-x86_64", running);
    ASSERT_TRUE(older);
    EXPECT_FALSE(older->has_value()) << "an old version needs no package entry";
}

TEST(UpdateManifest, RefusesWhatItCannotUse) {
    const SemVer running = SemVer::parse("0.3.0").value();
    // The cases go from the outside in: JSON syntax, the object, its version, the platform entry,
    // then url, signature and https. Each later text is valid up to its own defect, so every
    // message is reached. A value of the wrong type counts as missing, as with the numeric version
    // or the platform given as a plain string.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"<html>not found</html>", "the update manifest is not JSON"},
        {"", "the update manifest is not JSON"},
        {R"(["0.4.0"])", "the update manifest is not a JSON object"},
        {R"({"platforms": {}})", "the update manifest has no version"},
        {R"({"version": 4})", "the update manifest has no version"},
        {R"({"version": "v0.4"})", "the update manifest's version: invalid semantic version \"v0.4\""},
        {R"({"version": "0.4.0"})", "the update manifest has no package for linux-x86_64"},
        {R"({"version": "0.4.0", "platforms": {"linux-aarch64": {}}})",
         "the update manifest has no package for linux-x86_64"},
        {R"({"version": "0.4.0", "platforms": {"linux-x86_64": "https://u.example/p"}})",
         "the update manifest has no package for linux-x86_64"},
        {R"({"version": "0.4.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
         "the update manifest's package for linux-x86_64 has no url"},
        {R"({"version": "0.4.0", "platforms": {"linux-x86_64": {"url": "https://u.example/p"}}})",
         "the update manifest's package for linux-x86_64 has no signature"},
        {R"({"version": "0.4.0", "platforms": {"linux-x86_64": {"url": "http://u.example/p", "signature": "s"}}})",
         "the update package address is not https: http://u.example/p"},
    };
    for (const auto& c : cases) {
        auto read = read_manifest(c.text, "linux-x86_64", running);
        // Stops at the first text that is accepted, because error() below is meant for a failed
        // result.
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

// Gives each test a fresh key pair, a small package and a valid signature over it, made by the
// real tool. Tests then alter one of these and pass the texts to verify().
class MinisignTest : public ::testing::Test {
protected:
    MinisignTest() {
        key = testing::make_minisign_key(scratch.path(), "release");
        write_file(package, "#!/bin/sh\necho 0.4.0\n");
        signature = testing::minisign_signature(key, package, "quorvel-desktop 0.4.0");
    }

    // Runs the updater's three steps in order and returns the first failure, so a bad key is
    // reported even when the signature is bad too. The package is read from disk at each call, so
    // a test can change it between calls.
    platform::Status verify(const std::string& key_text, const std::string& signature_text) {
        auto parsed_key = parse_public_key(key_text);
        if (!parsed_key) return platform::fail(parsed_key.error());
        auto parsed_signature = parse_signature(signature_text);
        if (!parsed_signature) return platform::fail(parsed_signature.error());
        return verify_file(*parsed_key, *parsed_signature, package);
    }

    ScratchDir scratch;
    fs::path package = scratch.path() / "package";
    testing::MinisignKeyFiles key;
    std::string signature;
};

TEST_F(MinisignTest, TakesWhatTheToolSigned) {
    const platform::Status line = verify(key.public_line(), signature);
    EXPECT_TRUE(line) << line.error();
    // The key may be given as its single line or as the complete file with its comment line, and
    // both must lead to the same key.
    const platform::Status whole_file = verify(read_file(key.public_file), signature);
    EXPECT_TRUE(whole_file) << "the public-key file as it stands: " << whole_file.error();
    auto parsed = parse_signature(signature);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->trusted_comment, "quorvel-desktop 0.4.0");
}

TEST_F(MinisignTest, RefusesEveryAlteration) {
    const auto other = testing::make_minisign_key(scratch.path(), "other");
    const auto line_of = [](const std::string& text, int index) {
        std::size_t start = 0;
        for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
        return std::pair{start, text.find('\n', start) - start};
    };
    std::string edited_comment = signature;
    const auto [comment_at, comment_size] = line_of(signature, 2);
    edited_comment.replace(comment_at, comment_size, "trusted comment: quorvel-desktop 9.9.9");
    std::string flipped_signature = signature;
    const auto [signature_at, signature_size] = line_of(signature, 1);
    // Another base64 letter inside the signature bytes (not the key id, not
    // the padding group): still well-formed, no longer the signature.
    char& letter = flipped_signature[signature_at + signature_size - 6];
    // Picks a letter that surely differs, since writing a fixed one would change nothing whenever
    // it was already there.
    letter = letter == 'A' ? 'B' : 'A';

    const fs::path other_file = scratch.path() / "other-package";
    write_file(other_file, "something else");
    // This and the two below each differ from the good signature in one respect: the key, the kind
    // of signature, or the file that was signed.
    const std::string signature_by_other = testing::minisign_signature(other, package, "quorvel-desktop 0.4.0");
    const std::string legacy = testing::minisign_signature(key, package, "quorvel-desktop 0.4.0", true);
    const std::string signature_of_other_file = testing::minisign_signature(key, other_file, "quorvel-desktop 0.4.0");

    // Each row spoils one input and names the exact error, so a check that fires too early or for
    // the wrong reason is noticed. A key mismatch reads the same whichever side was swapped. The
    // two-line text ends just before the trusted comment, and the last row passes well-formed
    // base64 that is not a key.
    const struct {
        const char* name;
        std::string key;
        std::string signature;
        const char* error;
    } cases[] = {
        {"another key", other.public_line(), signature, "the update package is signed with another key"},
        {"signed by another key", key.public_line(), signature_by_other,
         "the update package is signed with another key"},
        {"an edited trusted comment", key.public_line(), edited_comment,
         "the trusted comment of the update signature does not verify"},
        {"a flipped signature byte", key.public_line(), flipped_signature,
         "the update package does not match its signature"},
        {"the signature of another file", key.public_line(), signature_of_other_file,
         "the update package does not match its signature"},
        {"the legacy variant", key.public_line(), legacy, "the update signature is not of the hashed kind"},
        {"no signature", key.public_line(), "", "the update signature is not a minisign signature"},
        {"two lines", key.public_line(), signature.substr(0, line_of(signature, 2).first),
         "the update signature is not a minisign signature"},
        {"the placeholder key", "UPDATER-PUBLIC-KEY-PLACEHOLDER-000000", signature,
         "the update public key is not a minisign public key"},
        {"a signature as key", signature.substr(signature_at, signature_size), signature,
         "the update public key is not a minisign public key"},
    };
    for (const auto& c : cases) {
        const platform::Status verified = verify(c.key, c.signature);
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error(), c.error) << c.name;
    }

    // A flipped byte in the package itself.
    std::string contents = read_file(package);
    // Turns the 'b' of "/bin" into 'B' without changing the length. This comes after the loop
    // because it overwrites the package that every case above is verified against.
    contents[3] ^= 0x20;
    write_file(package, contents);
    const platform::Status tampered = verify(key.public_line(), signature);
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error(), "the update package does not match its signature");
}

TEST(UpdateInstall, ReplacesTheExecutableWholeAndKeepsItsMode) {
    ScratchDir scratch;
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    const fs::path target = bin / "quorvel-desktop";
    // The old file gets mode 0750 and the package 0600, so the final mode shows which of the two
    // it was taken from.
    write_file(target, "old");
    ::chmod(target.c_str(), 0750);
    const fs::path package = scratch.path() / "package";
    write_file(package, "new executable");
    ::chmod(package.c_str(), 0600);

    const platform::Status done = replace_executable(package, target);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(target), "new executable");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions. 0750 means that the
    // replacement took over the mode of the old executable, not that of the package.
    EXPECT_EQ(info.st_mode & 0777, 0750u);
    EXPECT_EQ(entries_of(bin), std::vector<std::string>{"quorvel-desktop"}) << "nothing left beside it";
}

TEST(UpdateInstall, AFailureLeavesTheInstallationAsItWas) {
    ScratchDir scratch;
    const fs::path bin = scratch.path() / "bin";
    // Creates the bin folder along with the one inside it, which later stands where an executable
    // is expected.
    fs::create_directories(bin / "a-folder");
    const fs::path target = bin / "quorvel-desktop";
    write_file(target, "old");
    const fs::path package = scratch.path() / "package";
    write_file(package, "new");

    // No package; no executable to replace; a folder where the executable
    // should be, which the rename cannot replace.
    EXPECT_FALSE(replace_executable(scratch.path() / "missing", target));
    // An absent target is an error, not a first installation, and the listing at the end confirms
    // that no such file was created.
    EXPECT_FALSE(replace_executable(package, bin / "missing"));
    const platform::Status onto_folder = replace_executable(package, bin / "a-folder");
    ASSERT_FALSE(onto_folder);
    // Only the beginning is compared, because what follows is the reason for this particular
    // failure.
    EXPECT_TRUE(onto_folder.error().starts_with("cannot install the update: ")) << onto_folder.error();

    EXPECT_EQ(read_file(target), "old");
    // Checked after all three failures, so a temporary file left by any of them would show up here
    // beside the two expected names.
    EXPECT_EQ(entries_of(bin), (std::vector<std::string>{"a-folder", "quorvel-desktop"}));
}

}  // namespace
}  // namespace quorvel

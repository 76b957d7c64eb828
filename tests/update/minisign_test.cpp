/*
 * Checks minisign verification with signatures from two sources: a signer inside the test process
 * and the minisign program itself. The fixture takes the public key from its signer and holds one
 * package; the rejection test then changes the content, the key, the key id or the comment in
 * turn. Where an error text is compared, a refusal for another reason fails too. The tool test
 * guards against the signer and the verifier sharing the same mistake about the format.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_signing.h"
#include "update/minisign.h"
#include "framework/base64.h"
#include "tests/support/test_files.h"

namespace zuvi::update {
namespace {

// Returns a view without copying, so the text must outlive its use; a temporary passed within a
// single call expression does.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class MinisignTest : public ::testing::Test {
protected:
  testing::TestSigningKey signer;
  // Members are initialised in order of declaration, so the signer must stay above the key read
  // from it.
  MinisignPublicKey key = *MinisignPublicKey::parse(signer.public_key_base64());
  std::string package = std::string(5000, 'z') + "package";
};

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignatures) {
  // The flag picks the format: true signs a hash of the package, false the package itself.
  EXPECT_TRUE(verify_minisign(key, bytes_of(package), signer.sign(package, true)));
  EXPECT_TRUE(verify_minisign(key, bytes_of(package), signer.sign(package, false)));
  // The decoded file text works as well as its base64.
  EXPECT_TRUE(verify_minisign(key, bytes_of(package), *decode_base64(signer.sign(package))));
}

TEST_F(MinisignTest, RejectsTamperingAndForeignKeys) {
  std::string flipped = package;
  // Changes one bit and keeps the length and the key id, so only the signature check can notice
  // it.
  flipped[100] ^= 0x01;
  const auto on_flipped = verify_minisign(key, bytes_of(flipped), signer.sign(package));
  ASSERT_FALSE(on_flipped);
  EXPECT_EQ(on_flipped.error().message, "signature verification failed");

  // A second signer has its own key id, so the refusal names the id.
  testing::TestSigningKey other;
  const auto foreign = verify_minisign(key, bytes_of(package), other.sign(package));
  ASSERT_FALSE(foreign);
  EXPECT_NE(foreign.error().message.find("key id"), std::string::npos);

  // Same key id, different key: the id matches but the signature cannot.
  other.key_id = signer.key_id;
  EXPECT_FALSE(verify_minisign(key, bytes_of(package), other.sign(package)));

  // The comment has a signature of its own; here the package still verifies and only the comment
  // fails, hence the separate message.
  const auto edited = verify_minisign(key, bytes_of(package), signer.sign_with_edited_comment(package));
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().message, "trusted comment signature verification failed");
}

TEST_F(MinisignTest, RejectsMalformedInput) {
  for (const std::string bad : {"", "not base64 !!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJjCg==" /* one short line */}) {
    EXPECT_FALSE(verify_minisign(key, bytes_of(package), bad)) << bad;
  }
  // Shaped like a key file, but four base64 characters cannot hold a 32-byte key.
  EXPECT_FALSE(MinisignPublicKey::parse("untrusted comment: x\nRWQ=\n"));
  EXPECT_FALSE(MinisignPublicKey::parse("garbage"));
}

using zuvi::test::read_file;

// Signatures and keys made by the minisign tool itself, in both of its signature formats.
TEST(MinisignToolTest, VerifiesSignaturesOfTheMinisignTool) {
  // The install script provides the tool: a machine without it is broken, not exempt.
  ASSERT_EQ(std::system("command -v minisign >/dev/null 2>&1"), 0) << "minisign not installed (scripts/install-deps.sh)";
  const auto dir = std::filesystem::temp_directory_path() / ("zuvi-minisign-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto pub = dir / "key.pub", sec = dir / "key.sec", file = dir / "package.bin";
  std::ofstream(file, std::ios::binary) << std::string(70000, 'p');
  const auto run = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); };
  // -W creates the secret key without a password, so neither this command nor the signing below
  // stops at a prompt.
  ASSERT_EQ(run("minisign -G -W -p " + pub.string() + " -s " + sec.string()), 0);
  const auto key = MinisignPublicKey::parse(read_file(pub));
  ASSERT_TRUE(key) << key.error().message;
  const auto content = read_file(file);
  // -l asks for the legacy format and no flag for the prehashed one. Both passes write the same
  // .minisig file, so it is read back right after each signing.
  for (const std::string flag : {"", "-l"}) {
    ASSERT_EQ(run("minisign -S " + flag + " -s " + sec.string() + " -t 'release 1.2.0' -m " + file.string()), 0);
    const auto signature = read_file(file.string() + ".minisig");
    // The verifier is given the whole signature file as base64, the form the test signer also
    // produces.
    const auto encoded = framework::base64_encode(bytes_of(signature));
    EXPECT_TRUE(verify_minisign(*key, bytes_of(content), encoded)) << "flag " << flag;
    EXPECT_FALSE(verify_minisign(*key, bytes_of(content + "x"), encoded)) << "flag " << flag;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zuvi::update

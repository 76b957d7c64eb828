/*
 * Creates minisign public keys and signatures with libsodium, so that tests can sign packages with
 * a key of their own. The constructor fills the key pair and the key id, and the other methods
 * only read them. The signing methods share signature_file(), which builds the text that they then
 * wrap in base64.
 */
#include "test_signing.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "update/minisign.h"
#include "framework/base64.h"

namespace zuvi::update::testing {

namespace {
std::string b64(const void* data, std::size_t size) {
  return framework::base64_encode({static_cast<const std::uint8_t*>(data), size});
}
}  // namespace

TestSigningKey::TestSigningKey() {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure. A test
  // may therefore make a second key.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id.data(), key_id.size());
}

std::string TestSigningKey::public_key_base64() const {
  // The decoded key line is 2 tag bytes, 8 id bytes and 32 key bytes, 42 in all. The finished
  // file, comment line included, is then encoded once more.
  std::vector<std::uint8_t> raw = {'E', 'd'};
  raw.insert(raw.end(), key_id.begin(), key_id.end());
  raw.insert(raw.end(), public_key_.begin(), public_key_.end());
  const std::string file = "untrusted comment: minisign public key test\n" + b64(raw.data(), raw.size()) + "\n";
  return b64(file.data(), file.size());
}

std::string TestSigningKey::signature_file(std::string_view message, bool prehashed, std::string_view signed_comment,
                                           std::string_view shown_comment) const {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  // In prehashed form the signature covers a 64-byte BLAKE2b digest instead of the message. The
  // tag below must agree: "ED" for prehashed, "Ed" for the plain form.
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
  } else {
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key_.data());
  }
  std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  line.insert(line.end(), key_id.begin(), key_id.end());
  line.insert(line.end(), signature.begin(), signature.end());

  // The second signature covers the 64 signature bytes followed by the comment, without its
  // "trusted comment: " label. This ties the comment to this one signature. It uses signed_comment
  // while the text shows shown_comment, so the two must be equal for a valid file.
  std::vector<unsigned char> global_input(signature.begin(), signature.end());
  global_input.insert(global_input.end(), signed_comment.begin(), signed_comment.end());
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(), secret_key_.data());

  return "untrusted comment: signature from a test key\n" + b64(line.data(), line.size()) + "\ntrusted comment: " +
         std::string(shown_comment) + "\n" + b64(global.data(), global.size()) + "\n";
}

std::string TestSigningKey::sign(std::string_view message, bool prehashed, std::string_view trusted_comment) const {
  const auto file = signature_file(message, prehashed, trusted_comment, trusted_comment);
  return b64(file.data(), file.size());
}

std::string TestSigningKey::sign_with_edited_comment(std::string_view message) const {
  // The package signature stays valid here, so the comment check is what has to refuse this file.
  const auto file = signature_file(message, true, "timestamp:1765000000\tfile:zuvi.tar.gz",
                                   "timestamp:1765000000\tfile:other.tar.gz");
  return b64(file.data(), file.size());
}

}  // namespace zuvi::update::testing

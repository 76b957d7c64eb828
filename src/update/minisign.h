#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/result.h"

struct crypto_generichash_blake2b_state;

namespace zuvi::update {

// A minisign public key: the 8-byte key id and the 32-byte Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  // Accepts the key file text (comment line and key line), the bare key line, or the base64 of
  // the key file (the form the build configuration carries).
  static framework::Result<MinisignPublicKey> parse(std::string_view text);
};

// Checks a message, fed piece by piece, against a minisign signature file (its text, or the
// base64 of its text). Both signature algorithms are accepted: "ED" (minisign's default) signs
// the message's BLAKE2b-512 digest, which is computed as the pieces arrive; the legacy "Ed"
// signs the message itself, which `finish` then needs whole. The key id must match the key's,
// and the trusted comment's global signature must verify too (both checked by `start`), so
// neither the comment nor the signature can be swapped.
class MinisignVerifier {
public:
  static framework::Result<MinisignVerifier> start(const MinisignPublicKey& key, std::string_view signature_text);
  ~MinisignVerifier();
  MinisignVerifier(MinisignVerifier&&) noexcept;
  MinisignVerifier& operator=(MinisignVerifier&&) noexcept;

  bool prehashed() const { return prehashed_; }
  // The signed trusted comment, as the signer wrote it.
  const std::string& trusted_comment() const { return trusted_comment_; }

  void update(std::span<const std::uint8_t> piece);
  // `message` is read only for a legacy signature; call once, after the last `update`.
  framework::Result<void> finish(std::span<const std::uint8_t> message = {});

private:
  MinisignVerifier();
  MinisignPublicKey key_;
  bool prehashed_ = true;
  std::array<std::uint8_t, 64> signature_{};
  std::string trusted_comment_;
  std::unique_ptr<crypto_generichash_blake2b_state> digest_;
};

// Verifies a whole message held in memory; the signed trusted comment on success.
framework::Result<std::string> verify_minisign(const MinisignPublicKey& key, std::span<const std::uint8_t> message,
                                               std::string_view signature_text);

// Standard base64 (padded) decoding; none for malformed input.
framework::Result<std::string> decode_base64(std::string_view text);

}  // namespace zuvi::update

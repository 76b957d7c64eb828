#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace zuvi::update {

// A minisign public key: the 8-byte key id and the 32-byte Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  // Accepts the key file text (comment line and key line), the bare key line, or the base64 of
  // the key file (the form the build configuration carries).
  static framework::Result<MinisignPublicKey> parse(std::string_view text);
};

// Verifies `message` against a minisign signature file (its text, or the base64 of its text).
// Both signature algorithms are accepted: "Ed" signs the message itself, "ED" signs its
// BLAKE2b-512 digest. The key id must match the key's, and the trusted comment's global
// signature must verify too, so neither the comment nor the signature can be swapped.
framework::Result<void> verify_minisign(const MinisignPublicKey& key, std::span<const std::uint8_t> message,
                                        std::string_view signature_text);

// Standard base64 (padded) decoding; none for malformed input.
framework::Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace zuvi::update

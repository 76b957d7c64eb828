/*
 * Parses minisign public keys and checks signature files against them with libsodium. Either text
 * may arrive wrapped in base64, which is removed before the text is split into lines.
 * `MinisignVerifier::start` does the checks that need no message: layout, algorithm, key id and
 * the signature over the trusted comment. Message pieces then go through `update`, and `finish`
 * checks the file signature over either the accumulated digest or the whole message. The algorithm
 * read in `start` decides which of the two paths both take.
 */
#include "update/minisign.h"

#include "framework/base64.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace zuvi::update {
namespace {

using framework::Error;
using framework::fail;

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing blank belongs to the prefix: the signed text begins right after it, and `start`
// cuts by this length.
constexpr std::string_view kTrusted = "trusted comment: ";

bool ensure_sodium() {
  // sodium_init answers 1 when the library is already set up, so only a negative value is a
  // failure. The static runs it once, even when threads race here.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Lines without their line break; a comment keeps its inner and trailing blanks because the
// trusted comment is signed byte for byte.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // `<=` stays in bounds: for "a" plus a line break, the second round starts at 2, the text's
  // size, finds an empty rest and ends. Blank lines are dropped, so the positions `start` relies
  // on count only lines with content.
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!trim_line(line).empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The configuration and the release feed carry whole minisign files as base64; a file's own
// text always starts with its untrusted comment.
framework::Result<std::string> unwrap_file_text(std::string_view text) {
  const auto trimmed = trim_line(text);
  if (trimmed.starts_with(kUntrusted)) return std::string(text);
  auto decoded = decode_base64(trimmed);
  if (!decoded) return fail(Error::invalid("signature or key is neither minisign text nor base64"));
  return decoded;
}

std::string key_id_hex(std::span<const std::uint8_t> id) {
  // Displayed most significant byte first, as minisign prints it.
  std::string text;
  // The id is stored least significant byte first, so the bytes 01 02 03 04 05 06 07 08 come out
  // as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) text += fmt::format("{:02X}", *it);
  return text;
}

}  // namespace

framework::Result<std::string> decode_base64(std::string_view text) {
  auto decoded = framework::base64_decode(text);
  if (!decoded) return fail(Error::invalid("invalid base64"));
  return std::move(*decoded);
}

framework::Result<MinisignPublicKey> MinisignPublicKey::parse(std::string_view text) {
  std::string file;
  const auto trimmed = trim_line(text);
  // A key line encodes bytes beginning with "Ed", whose base64 begins with "RW"; that prefix tells
  // a bare key line from a base64-wrapped key file.
  if (trimmed.starts_with(kUntrusted) || trimmed.starts_with("RW")) {
    file = std::string(text);  // key file text, or the bare key line
  } else {
    auto unwrapped = unwrap_file_text(text);
    if (!unwrapped) return fail(Error::invalid("invalid public key: " + unwrapped.error().message));
    file = std::move(*unwrapped);
  }
  const auto lines = lines_of(file);
  std::string_view key_line;
  for (const auto line : lines) {
    if (!trim_line(line).starts_with(kUntrusted)) {
      key_line = line;
      break;
    }
  }
  // Without a key line the view is empty and the test below refuses it. The 42 bytes are 2 of
  // algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 in the copies.
  const auto raw = decode_base64(trim_line(key_line));
  if (!raw || raw->size() != 42) return fail(Error::invalid("invalid public key: malformed key line"));
  if (raw->compare(0, 2, "Ed") != 0) return fail(Error::invalid("invalid public key: unsupported algorithm"));
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

framework::Result<MinisignVerifier> MinisignVerifier::start(const MinisignPublicKey& key,
                                                            std::string_view signature_text) {
  if (!ensure_sodium()) return fail(Error::internal("crypto library unavailable"));
  const auto file = unwrap_file_text(signature_text);
  if (!file) return fail(Error::invalid("invalid signature: " + file.error().message));
  const auto lines = lines_of(*file);
  // untrusted comment, signature line, trusted comment, global signature line
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail(Error::invalid("invalid signature: malformed signature file"));
  }
  // 74 bytes: 2 of algorithm, 8 of key id, 64 of signature. `algorithm` and `sig_key_id` below
  // point into this buffer.
  const auto sig = decode_base64(trim_line(lines[1]));
  if (!sig || sig->size() != 74) return fail(Error::invalid("invalid signature: malformed signature line"));
  const std::string_view algorithm(sig->data(), 2);
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return fail(Error::invalid("invalid signature: unsupported algorithm"));
  const auto* sig_key_id = reinterpret_cast<const std::uint8_t*>(sig->data() + 2);
  if (std::memcmp(sig_key_id, key.key_id.data(), key.key_id.size()) != 0) {
    return fail(Error::denied(fmt::format("signature key id {} does not match the trusted key {}",
                                          key_id_hex({sig_key_id, 8}), key_id_hex(key.key_id))));
  }
  MinisignVerifier verifier;
  verifier.key_ = key;
  verifier.prehashed_ = prehashed;
  std::memcpy(verifier.signature_.data(), sig->data() + 10, verifier.signature_.size());

  // The global signature covers the file signature followed by the trusted comment's text.
  const auto comment = lines[2].substr(kTrusted.size());
  const auto global = decode_base64(trim_line(lines[3]));
  if (!global || global->size() != crypto_sign_BYTES) {
    return fail(Error::invalid("invalid signature: malformed trusted comment signature"));
  }
  std::vector<unsigned char> signed_comment(verifier.signature_.begin(), verifier.signature_.end());
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  // Passing here ties the comment to this file signature under the given key; whether the message
  // matches is settled only in `finish`.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail(Error::denied("trusted comment signature verification failed"));
  }
  verifier.trusted_comment_ = std::string(comment);
  verifier.digest_ = std::make_unique<crypto_generichash_state>();
  // No key and 64 bytes of output, which is BLAKE2b-512; `finish` must ask for the same length.
  crypto_generichash_init(verifier.digest_.get(), nullptr, 0, crypto_generichash_BYTES_MAX);
  return verifier;
}

// Defaulted here and not in the header, where the digest state is only forward-declared and
// unique_ptr could not delete it.
MinisignVerifier::MinisignVerifier() = default;
MinisignVerifier::~MinisignVerifier() = default;
MinisignVerifier::MinisignVerifier(MinisignVerifier&&) noexcept = default;
MinisignVerifier& MinisignVerifier::operator=(MinisignVerifier&&) noexcept = default;

void MinisignVerifier::update(std::span<const std::uint8_t> piece) {
  if (prehashed_) crypto_generichash_update(digest_.get(), piece.data(), piece.size());
}

framework::Result<void> MinisignVerifier::finish(std::span<const std::uint8_t> message) {
  bool valid = false;
  if (prehashed_) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // Finalising uses up the hash state, so a second `finish` could not repeat the check. The
    // 64-byte digest is then the message that the Ed25519 signature covers.
    crypto_generichash_final(digest_.get(), digest.data(), digest.size());
    valid = crypto_sign_verify_detached(signature_.data(), digest.data(), digest.size(), key_.key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(signature_.data(), message.data(), message.size(), key_.key.data()) == 0;
  }
  if (!valid) return fail(Error::denied("signature verification failed"));
  return {};
}

framework::Result<std::string> verify_minisign(const MinisignPublicKey& key, std::span<const std::uint8_t> message,
                                               std::string_view signature_text) {
  auto verifier = MinisignVerifier::start(key, signature_text);
  if (!verifier) return fail(verifier.error());
  // Both calls get the message because only one uses it: `update` for a prehashed signature,
  // `finish` for a legacy one.
  verifier->update(message);
  if (auto verified = verifier->finish(message); !verified) return fail(verified.error());
  return verifier->trusted_comment();
}

}  // namespace zuvi::update

#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zuvi::framework {

// Standard base64 (A-Z, a-z, 0-9, "+", "/") with "=" padding, through libsodium.
std::string base64_encode(std::string_view bytes);
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Checks that `text` is canonical base64 (length a multiple of 4 with exactly the padding the
// data calls for, unused bits of the last symbol zero, no white space) without decoding it, and
// answers the length of the data it holds. Lets a caller refuse oversized content before
// allocating for it. Errors are the decoder's messages:
//   "Invalid symbol {byte}, offset {n}."   a byte outside the alphabet (or data after padding)
//   "Invalid input length: {n}"            a lone symbol that cannot form a byte
//   "Invalid last symbol {byte}, offset {n}."  unused bits set in the last symbol
//   "Invalid padding"                      missing or surplus "="
std::expected<std::uint64_t, std::string> base64_decoded_length(std::string_view text);

// Decodes canonical base64; the same errors as `base64_decoded_length`.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace zuvi::framework

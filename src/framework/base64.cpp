/*
 * Encodes and decodes base64 through libsodium, with a stricter check of its own before decoding.
 * check counts data symbols and padding and returns either an error text or the symbol count.
 * base64_decoded_length and base64_decode both start there and work out the byte count from it.
 */
#include "framework/base64.h"

#include <sodium.h>

#include <fmt/format.h>

#include <array>

namespace zuvi::framework {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  // Zero is the value of "A", so bytes outside the alphabet need a mark beyond 0 to 63.
  for (auto& entry : table) entry = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kTable = make_table();

struct Layout {
  std::size_t symbols;  // data symbols before the padding
};

std::expected<Layout, std::string> check(std::string_view text) {
  std::size_t symbols = 0;
  std::size_t pads = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '=') {
      ++pads;
      continue;
    }
    // For "QQ=A" the loop stops at index 3 with one pad counted, so the error names byte 61 at
    // offset 2.
    if (kTable[byte] == kInvalid || pads > 0) {
      // Data after padding is reported at the first "=" that precedes it.
      const std::size_t offset = pads > 0 ? i - pads : i;
      const unsigned value = pads > 0 ? '=' : byte;
      return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", value, offset));
    }
    ++symbols;
  }
  // Must precede the padding test, whose formula would accept three pads here: "A===" is refused
  // for its length.
  if (symbols % 4 == 1) return std::unexpected(fmt::format("Invalid input length: {}", text.size()));
  if (pads != (4 - symbols % 4) % 4) return std::unexpected(std::string("Invalid padding"));
  if (symbols > 0) {
    const std::size_t last = symbols - 1;
    const auto value = kTable[static_cast<unsigned char>(text[last])];
    // Two symbols carry 12 bits for one byte, three carry 18 for two bytes, leaving 4 or 2 bits
    // over. "QQ==" passes because Q is 16; "QR==" fails because R is 17 and 17 & 15 is 1.
    const std::uint8_t unused_bits = symbols % 4 == 2 ? 0x0F : symbols % 4 == 3 ? 0x03 : 0x00;
    if ((value & unused_bits) != 0) {
      return std::unexpected(
          fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[last]), last));
    }
  }
  return Layout{symbols};
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // The length from libsodium includes the NUL, so even empty input gives one character for
  // pop_back to remove.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::uint64_t, std::string> base64_decoded_length(std::string_view text) {
  auto layout = check(text);
  if (!layout) return std::unexpected(std::move(layout.error()));
  // Integer division drops the leftover bits: 2 symbols give 1 byte, 3 give 2 and 4 give 3.
  return static_cast<std::uint64_t>(layout->symbols) * 3 / 4;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  auto layout = check(text);
  if (!layout) return std::unexpected(std::move(layout.error()));
  // The check above gave the precise error; the decoding itself is libsodium's.
  std::string out(layout->symbols * 3 / 4, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected(std::string("Invalid padding"));
  }
  out.resize(length);
  return out;
}

}  // namespace zuvi::framework

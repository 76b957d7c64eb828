/*
 * Converts bytes to padded base64 text and back, in memory, and refuses text that is not the exact
 * encoding of some byte string. A table built at compile time inverts the alphabet. The length
 * query and the decoder run the same check first, so they refuse the same text with the same
 * message. The decoder then relies on that result and tests no symbol again.
 */
#include "files/base64.h"

#include <fmt/format.h>

#include <array>

namespace zuvi::files {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Bytes outside the alphabet, "=" among them, keep kInvalid, which cannot collide with a symbol
// value (0 to 63).
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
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
    // The scan ends at the first symbol after a "=", so the pads counted so far are adjacent:
    // "QQ=Q" stops at i = 3 with one pad and reports offset 2.
    if (kTable[byte] == kInvalid || pads > 0) {
      // Data after padding is reported at the first "=" that precedes it.
      const std::size_t offset = pads > 0 ? i - pads : i;
      const unsigned value = pads > 0 ? '=' : byte;
      return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", value, offset));
    }
    ++symbols;
  }
  // A single leftover symbol carries 6 bits, too few for a byte.
  if (symbols % 4 == 1) return std::unexpected(fmt::format("Invalid input length: {}", text.size()));
  // The outer "% 4" makes full groups need no padding; two leftover symbols need two pads, three
  // need one.
  if (pads != (4 - symbols % 4) % 4) return std::unexpected(std::string("Invalid padding"));
  if (symbols > 0) {
    const std::size_t last = symbols - 1;
    const auto value = kTable[static_cast<unsigned char>(text[last])];
    // Two leftover symbols hold 12 bits for 8, three hold 18 for 16; the spare low bits must be
    // zero so that each byte string has one accepted text. "QQ==" passes (Q is 16), "QR==" fails
    // (17 & 0x0F is 1).
    const std::uint8_t unused_bits = symbols % 4 == 2 ? 0x0F : symbols % 4 == 3 ? 0x03 : 0x00;
    if ((value & unused_bits) != 0) {
      return std::unexpected(
          fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[last]), last));
    }
  }
  return Layout{symbols};
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Written by index into a pre-sized string: up to 32 MiB pass through here per call.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  // Read as unsigned, since a negative char would spread its sign bits over the neighbouring bytes
  // of the group.
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* cursor = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, cursor += 4) {
    const std::uint32_t n = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
    cursor[0] = kAlphabet[n >> 18 & 63];
    cursor[1] = kAlphabet[n >> 12 & 63];
    cursor[2] = kAlphabet[n >> 6 & 63];
    cursor[3] = kAlphabet[n & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    // Missing bytes count as zero bits and the pre-filled "=" stays in the unwritten places: "Ma"
    // gives 19, 22, 4, hence "TWE=".
    const std::uint32_t n = std::uint32_t(in[i]) << 16 | (rest == 2 ? std::uint32_t(in[i + 1]) << 8 : 0);
    cursor[0] = kAlphabet[n >> 18 & 63];
    cursor[1] = kAlphabet[n >> 12 & 63];
    if (rest == 2) cursor[2] = kAlphabet[n >> 6 & 63];
  }
  return out;
}

std::expected<std::uint64_t, std::string> base64_decoded_length(std::string_view text) {
  auto layout = check(text);
  if (!layout) return std::unexpected(std::move(layout.error()));
  return static_cast<std::uint64_t>(layout->symbols) * 3 / 4;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  auto layout = check(text);
  if (!layout) return std::unexpected(std::move(layout.error()));
  const std::size_t symbols = layout->symbols;
  std::string out(symbols * 3 / 4, '\0');
  const auto value = [&](std::size_t k) -> std::uint32_t { return kTable[static_cast<unsigned char>(text[k])]; };
  char* cursor = out.data();
  std::size_t i = 0;
  for (; i + 4 <= symbols; i += 4, cursor += 3) {
    const std::uint32_t n = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
    cursor[0] = static_cast<char>(n >> 16);
    cursor[1] = static_cast<char>(n >> 8 & 0xFF);
    cursor[2] = static_cast<char>(n & 0xFF);
  }
  // The check has ruled out a rest of 1; two symbols yield one byte, three yield two, matching the
  // size of the output.
  if (const std::size_t rest = symbols - i; rest >= 2) {
    const std::uint32_t n = value(i) << 18 | value(i + 1) << 12 | (rest == 3 ? value(i + 2) << 6 : 0);
    cursor[0] = static_cast<char>(n >> 16);
    if (rest == 3) cursor[1] = static_cast<char>(n >> 8 & 0xFF);
  }
  return out;
}

}  // namespace zuvi::files

/*
 * Makes arbitrary bytes printable as UTF-8 and formats system errors and elapsed times. The lossy
 * conversion walks the input with a strict single-character decoder, copying what decodes and
 * replacing what does not.
 */
#include "files/text_util.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace zuvi::files {
namespace {

// Decodes one UTF-8 sequence at `pos`; nothing when it is malformed, overlong or a surrogate.
std::optional<std::pair<char32_t, std::size_t>> decode_one(std::string_view text, std::size_t pos) {
  // The cast to unsigned matters where `char` is signed: bytes from 0x80 up would otherwise be
  // negative and pass the ASCII test.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return std::pair{char32_t(lead), std::size_t(1)};
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte (0x80 to 0xBF) also ends up here.
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::pair{value, length};
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (const auto decoded = decode_one(bytes, pos)) {
      out.append(bytes.substr(pos, decoded->second));
      pos += decoded->second;
    } else {
      // Only one byte is skipped, so decoding can resume at the next valid character. A truncated
      // E2 82 therefore yields two replacement characters.
      out.append("\xEF\xBF\xBD");
      ++pos;
    }
  }
  return out;
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message (possibly a static string, not the buffer).
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, error_number);
}

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  const std::uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
  struct Unit {
    std::uint64_t divisor;
    int digits;
    const char* name;
  };
  static constexpr Unit units[] = {
      {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}, {1, 0, "ns"}};
  for (const auto& unit : units) {
    // Picks the first unit that fits: 1,500,000 ns is under a second, so it is shown in
    // milliseconds.
    if (ns < unit.divisor && unit.divisor != 1) continue;
    std::string text = std::to_string(ns / unit.divisor);
    // Whole values skip the fraction, so two seconds print as "2s" without a dangling point.
    if (unit.digits > 0 && ns % unit.divisor != 0) {
      std::string fraction = fmt::format("{:0{}}", ns % unit.divisor, unit.digits);
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      text += "." + fraction;
    }
    return text + unit.name;
  }
  return "0ns";
}

}  // namespace zuvi::files

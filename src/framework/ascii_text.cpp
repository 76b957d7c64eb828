/*
 * Text helpers that work byte by byte and ignore the locale: case folding, number reading and
 * percent decoding. parse_port is parse_decimal with a 16-bit limit, and percent_decode reads its
 * digits through hex_digit_value. Bad input is answered with nullopt or -1, not an exception.
 */
#include "framework/ascii_text.h"

#include <algorithm>
#include <limits>

namespace zuvi::framework {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), upper);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<unsigned long long> parse_decimal(std::string_view text, unsigned long long max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Tested after the sign is removed, so a lone "+" is refused too.
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<unsigned long long>(c - '0');
    // Tested before multiplying, since a wrapped product could pass for a small number. With max
    // 65535 and value 6553, digit 5 allows up to 6553 and passes; digit 6 allows 6552 and fails.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  const auto value = parse_decimal(text, std::numeric_limits<std::uint16_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text, PercentDecoding rules) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && rules.plus_is_space) {
      out.push_back(' ');
      continue;
    }
    if (c == '%') {
      // A "%" with fewer than two bytes after it yields -1 and counts as a bad escape.
      const int high = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
      if (rules.strict) return std::nullopt;
      // Skipping past all three bytes keeps the "+" of "%+A" from becoming a space on the next
      // round.
      if (rules.keep_bad_escape_whole && i + 2 < text.size()) {
        out.append(text.substr(i, 3));
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace zuvi::framework

/*
 * Handles text byte by byte without the locale: UTF-8 repair, whitespace trimming, ASCII case and
 * decimal parsing. Repair relies on `valid_sequence`, and the trims on `space_at` and
 * `space_before`. The trims return views into the caller's text, which must outlive them.
 */
#include "services/text_util.h"

#include <cstdint>

namespace zuvi::services {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence at `i`, or 0 when it is invalid.
std::size_t valid_sequence(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t extra;
  std::uint32_t cp;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. The lead byte's low
  // bits begin the code point: C3 A9 starts with 3 and ends as (3 << 6) | 0x29 = 0xE9.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // The last byte needed is at `i + extra`, so a sequence cut off by the end of the text is
  // invalid.
  if (i + extra >= s.size()) return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (n & 0x3F);
  }
  // Refuses overlong forms, surrogates and values above U+10FFFF, which the bit patterns alone
  // would let through.
  if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return 0;
  }
  return extra + 1;
}

// Length of the White_Space character at `i`, or 0. The settings trim keeps U+0085 and
// removes U+FEFF.
std::size_t space_at(std::string_view s, std::size_t i, bool setting = false) {
  const auto c = static_cast<unsigned char>(s[i]);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  if (c == 0xC2 && i + 1 < s.size()) {
    const auto n = static_cast<unsigned char>(s[i + 1]);
    return ((n == 0x85 && !setting) || n == 0xA0) ? 2 : 0;
  }
  // The remaining spaces take three bytes; this check guards the two reads below.
  if (i + 2 >= s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  if (setting && c == 0xEF && b1 == 0xBB && b2 == 0xBF) return 3;  // U+FEFF
  if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
  if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

// Length of a White_Space character ending just before `end`, or 0.
std::size_t space_before(std::string_view s, std::size_t end, bool setting = false) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    // The length must match exactly, so the space ends at `end`. For " x", length 2 finds a
    // one-byte space before the "x" and is refused.
    if (space_at(s, end - len, setting) == len) return len;
  }
  return 0;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t len = valid_sequence(bytes, i);
    if (len == 0) {
      out += kReplacement;
      // Moves on by one byte, so a cut-off E2 82 becomes two replacement characters and a valid
      // character after it is still found.
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string_view trim_setting(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t len = space_at(text, start, true);
    if (len == 0) break;
    start += len;
  }
  std::size_t end = text.size();
  // Stopping at `start` keeps the length below from wrapping around; text made of spaces gives an
  // empty view.
  while (end > start) {
    const std::size_t len = space_before(text, end, true);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(start, end - start);
}

std::string_view trim_ws_start(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t len = space_at(text, start);
    if (len == 0) break;
    start += len;
  }
  return text.substr(start);
}

std::string_view trim_ws(std::string_view text) {
  // The start is trimmed first, so the loop below works on the shortened view.
  text = trim_ws_start(text);
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t len = space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(0, end);
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 characters lie outside this range and pass unchanged, so the
    // length stays the same.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Accepts one leading '+' and then digits only. `out` is written on success alone, so a caller's
// default survives a failure.
bool parse_decimal(std::string_view text, unsigned long long max, unsigned long long& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Twenty digits are enough for the largest 64-bit value; leading zeros count towards the limit.
  if (text.empty() || text.size() > 20) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned long long digit = static_cast<unsigned long long>(c - '0');
    // Tests before multiplying, so `value` cannot overflow. With max 65535 and value 6553, digit 5
    // passes because 65530 / 10 is 6553, while digit 6 gives 6552 and is refused.
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

}  // namespace zuvi::services

/*
 * Reads UTF-8 by hand, one code point at a time, and builds validation, lossy repair, trimming and
 * lower-casing on one decoder, decode_at. The callers differ in what they do when it refuses the
 * bytes: validation returns false, repair writes a replacement character, trimming stops there,
 * and lower-casing copies the byte. The trims return views into the caller's text, so that text
 * must outlive the result.
 */
#include "state/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <optional>

namespace zuvi::state {

namespace {

// Decodes the code point starting at `pos`; returns it and its length, or nothing when the
// bytes there are not a well-formed sequence.
struct Decoded {
  char32_t code;
  std::size_t length;
};

// The caller must pass a pos below text.size(), because the lead byte is read before the length is
// checked.
std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length;
  char32_t code;
  char32_t minimum;
  // The high bits of the lead byte give the length, and minimum is the smallest value that needs
  // that many bytes. For E2 82 AC the length is 3 and code starts as 0x02; the two continuation
  // bytes make it 0x82 and then 0x20AC.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // C0 80 decodes to 0, which is below the minimum of 0x80, so it is refused as overlong.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

// The start of the code point that ends right before `end`, when the bytes form one.
std::optional<std::pair<std::size_t, char32_t>> decode_before(std::string_view text,
                                                              std::size_t end) {
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const std::size_t start = end - length;
    // The sequence must end exactly at `end`. With "a" followed by a stray 0x80, the try at length
    // 2 decodes "a" with length 1 and is passed over, so the result is nothing.
    if (auto decoded = decode_at(text, start); decoded && decoded->length == length)
      return std::pair{start, decoded->code};
  }
  return std::nullopt;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_setting_space(char32_t c) { return (is_white_space(c) && c != 0x85) || c == 0xFEFF; }

template <typename Pred>
std::string_view trim_with(std::string_view text, Pred is_space) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_at(text, begin);
    if (!decoded || !is_space(decoded->code)) break;
    begin += decoded->length;
  }
  // For a text of spaces alone, begin has already reached the size, so the second loop does not
  // run and the result is empty.
  std::size_t end = text.size();
  while (end > begin) {
    auto decoded = decode_before(text, end);
    if (!decoded || decoded->first < begin || !is_space(decoded->second)) break;
    end = decoded->first;
  }
  return text.substr(begin, end - begin);
}

// Expects a valid code point and does not check it. U+00E9 takes the second branch and becomes C3
// A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The C.UTF-8 locale carries the Unicode case tables; without it only ASCII is folded.
locale_t utf8_locale() {
  // Created on first use and kept for the life of the process. A failed newlocale is remembered
  // too, as a null handle.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // towlower_l maps one code point to one, so a letter that grows into two has to be handled by
  // the caller.
  if (locale_t locale = utf8_locale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
  return c;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto decoded = decode_at(text, pos);
    if (!decoded) return false;
    pos += decoded->length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // A first guess only: a replaced byte grows to three.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (auto decoded = decode_at(bytes, pos)) {
      out.append(bytes.substr(pos, decoded->length));
      pos += decoded->length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Stepping one byte, not the whole broken sequence, keeps the valid text after it: E2 82
      // followed by "A" gives two replacement characters and then "A".
      ++pos;
    }
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  return trim_with(text, is_white_space);
}

std::string_view trim_unicode_whitespace_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_at(text, begin);
    if (!decoded || !is_white_space(decoded->code)) break;
    begin += decoded->length;
  }
  return text.substr(begin);
}

std::string_view trim_setting_text(std::string_view text) { return trim_with(text, is_setting_space); }

std::string unicode_lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    auto decoded = decode_at(text, pos);
    if (!decoded) {
      out.push_back(text[pos++]);
      continue;
    }
    pos += decoded->length;
    if (decoded->code == 0x130) {  // capital I with dot above lower-cases to two code points
      out += "i\xCC\x87";
      continue;
    }
    append_utf8(out, lower_code_point(decoded->code));
  }
  return out;
}

}  // namespace zuvi::state

#pragma once

#include <string>
#include <string_view>

namespace zuvi::state {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `bytes` as UTF-8 text: every byte that does not start a valid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes Unicode White_Space (U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000) from both ends. Keeps U+FEFF.
std::string_view trim_unicode_whitespace(std::string_view text);
// The same from the start only.
std::string_view trim_unicode_whitespace_start(std::string_view text);

// The trim used for settings read from the environment: the White_Space set without U+0085,
// plus U+FEFF (a byte-order mark pasted into a variable is removed, a NEL is kept).
std::string_view trim_setting_text(std::string_view text);

// Full lower-casing of UTF-8 text (ASCII and every cased letter of the C.UTF-8 tables, with
// U+0130 becoming "i" + U+0307). Invalid sequences are copied unchanged.
std::string unicode_lowercase(std::string_view text);

}  // namespace zuvi::state

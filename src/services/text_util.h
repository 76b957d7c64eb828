#pragma once

#include <string>
#include <string_view>

namespace zuvi::services {

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes Unicode White_Space from both ends (U+0085 removed, U+FEFF kept).
std::string_view trim_ws(std::string_view text);
// The trim of settings read from the environment: the same set without U+0085, plus U+FEFF.
std::string_view trim_setting(std::string_view text);
// Removes White_Space from the start only.
std::string_view trim_ws_start(std::string_view text);

// ASCII a-z to A-Z; every other byte unchanged.
std::string ascii_upper(std::string_view text);
// ASCII A-Z to a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// A decimal number with an optional leading '+', fitting in `max`; none otherwise.
bool parse_decimal(std::string_view text, unsigned long long max, unsigned long long& out);

// Display form of an optional value as the console and events show it: Some(n) or None.
template <typename T>
std::string some_or_none(const T& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

}  // namespace zuvi::services

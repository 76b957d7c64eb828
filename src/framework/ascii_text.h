#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvi::framework {

// ASCII letters only; every other byte (UTF-8 included) is left as it is.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// A decimal number with an optional leading '+', no larger than `max`; none otherwise.
std::optional<unsigned long long> parse_decimal(std::string_view text, unsigned long long max);
// A port in decimal ("+" allowed): 0 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// 0-15 for a hexadecimal digit of either case, else -1.
int hex_digit_value(char c);

struct PercentDecoding {
  bool plus_is_space = false;  // form encoding: "+" stands for a space
  // Form decoding copies a "%" and the two bytes after it together when they are not both hex
  // digits ("%+A" stays "%+A"); otherwise only the "%" is copied and decoding goes on after it.
  bool keep_bad_escape_whole = false;
  bool strict = false;  // a "%" without two hex digits fails the whole text
};
// Percent-decoded bytes (not checked for UTF-8). Without `strict`, a "%" that does not start
// an escape stays as it is.
std::optional<std::string> percent_decode(std::string_view text, PercentDecoding rules = {});

}  // namespace zuvi::framework

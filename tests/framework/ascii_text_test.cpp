/*
 * Checks percent decoding under its different rules, port parsing and ASCII case folding by direct
 * calls that share no state.
 */
#include <gtest/gtest.h>

#include "framework/ascii_text.h"

namespace zuvi::framework {
namespace {

TEST(PercentDecode, OneDecoderForPathsFormsAndStrictUris) {
  struct Case {
    const char* text;
    PercentDecoding rules;
    std::optional<std::string> decoded;
  };
  // In "%+A+%4" the bad escape "%+A" is kept as three characters, so its "+" stays while the next
  // one becomes a space. Under strict rules one bad escape refuses the whole text.
  const Case cases[] = {
      {"a%20b%2fc", {}, "a b/c"},
      {"100%+x%4", {}, "100%+x%4"},          // a "%" that starts no escape stays
      {"a+b%2Bc", {.plus_is_space = true}, "a b+c"},
      {"%zz+", {.plus_is_space = true}, "%zz "},
      {"%+A+%4", {.plus_is_space = true, .keep_bad_escape_whole = true}, "%+A %4"},
      {"%E4%BD%A0", {.strict = true}, "\xE4\xBD\xA0"},
      {"50%", {.strict = true}, std::nullopt},
      {"%4g", {.strict = true}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.text, c.rules), c.decoded) << c.text;
}

TEST(AsciiText, PortsAreDecimalWithinSixteenBitsAndCaseFoldsAsciiOnly) {
  EXPECT_EQ(parse_port("8443"), 8443);
  EXPECT_EQ(parse_port("+80"), 80);
  EXPECT_EQ(parse_port("65535"), 65535);
  // 65536 is one past the range, and the long number must be refused rather than wrap around.
  for (const char* bad : {"", "+", "65536", "-1", "80a", " 80", "99999999999999999999999"})
    EXPECT_EQ(parse_port(bad), std::nullopt) << bad;
  EXPECT_EQ(ascii_lower("HTTPS://Ä"), "https://Ä");  // only ASCII letters change
  EXPECT_TRUE(ascii_iequals("LocalHost", "localhost"));
  EXPECT_FALSE(ascii_iequals("localhost.", "localhost"));
}

}  // namespace
}  // namespace zuvi::framework

#include <gtest/gtest.h>

#include <string>

#include "framework/base64.h"

namespace zuvi::framework {
namespace {

template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

TEST(Base64, RoundTripsEveryByteAndEveryTailLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t length = 0; length <= 5; ++length) {
    const std::string data = all.substr(length * 7, length);
    const std::string text = base64_encode(data);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64_decoded_length(text), data.size());
    EXPECT_EQ(base64_decode(text), data);
  }
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
  EXPECT_EQ(base64_encode("ABC"), "QUJD");
  EXPECT_EQ(base64_encode("A"), "QQ==");
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RefusesNonCanonicalTextWithTheDecodersMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"QQ", "Invalid padding"},                      // padding left off
      {"QQ=", "Invalid padding"},                     // too little padding
      {"QUJD====", "Invalid padding"},                // padding where none is due
      {"QQ===", "Invalid padding"},
      {"QUJDR", "Invalid input length: 5"},           // a lone symbol cannot form a byte
      {"QR==", "Invalid last symbol 82, offset 1."},  // unused bits set
      {"QUJ=QUJD", "Invalid symbol 61, offset 3."},   // data after padding
      {"QU JD", "Invalid symbol 32, offset 2."},      // white space is not accepted
      {"QUJD\n", "Invalid symbol 10, offset 4."},
      {"-_==", "Invalid symbol 45, offset 0."},       // the URL-safe alphabet is not accepted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(base64_decoded_length(c.text)), c.message);
    EXPECT_EQ(error_of(base64_decode(c.text)), c.message);
  }
}

}  // namespace
}  // namespace zuvi::framework

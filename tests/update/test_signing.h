#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuvi::update::testing {

// A throw-away minisign key made for one test run.
class TestSigningKey {
public:
  TestSigningKey();
  // The base64 of the public-key file, the form the build configuration carries.
  std::string public_key_base64() const;
  // The base64 of a signature file for `message`.
  std::string sign(std::string_view message, bool prehashed = true,
                   std::string_view trusted_comment = "timestamp:1765000000\tfile:zuvi-desktop-1.2.0-linux-x86_64.tar.gz") const;
  // Signature file text whose trusted comment was edited after signing.
  std::string sign_with_edited_comment(std::string_view message) const;

  std::array<std::uint8_t, 8> key_id{};

private:
  std::string signature_file(std::string_view message, bool prehashed, std::string_view signed_comment,
                             std::string_view shown_comment) const;
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

}  // namespace zuvi::update::testing

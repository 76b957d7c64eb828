#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace zuvi::context {

// A version "major.minor.patch" with optional "-pre-release" and "+build" parts.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;

  std::string to_string() const;
  bool operator==(const Version&) const = default;
};

// Strict parse: three decimal numbers without leading zeros, then the optional parts made of
// dot-separated non-empty [0-9A-Za-z-] identifiers.
framework::Result<Version> parse_version(std::string_view text);

}  // namespace zuvi::context

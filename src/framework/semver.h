#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::framework {

// A semantic version (major.minor.patch[-pre.release][+build]): the shell's own version and the
// versions of release feeds. Build metadata is kept for display but ignored when comparing, as
// the versioning rules require.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;

  // Strict parse: three decimal numbers without leading zeros, then the optional parts made of
  // dot-separated non-empty [0-9A-Za-z-] identifiers (numeric pre-release ones without leading
  // zeros). The shell's own version is written this way.
  static std::optional<SemVer> parse(std::string_view text);
  // The same after one leading "v" or "V", which release feeds often carry ("v1.2.0").
  static std::optional<SemVer> parse_release(std::string_view text);

  std::string to_string() const;
  bool operator==(const SemVer&) const = default;  // every part, build metadata included
};

// Precedence order: numeric parts, then a release ranks above any of its pre-releases, then the
// pre-release identifiers one by one (numeric ones numerically and below alphanumeric ones).
std::strong_ordering compare(const SemVer& a, const SemVer& b);

inline bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }
inline bool operator>(const SemVer& a, const SemVer& b) { return compare(a, b) > 0; }

}  // namespace zuvi::framework

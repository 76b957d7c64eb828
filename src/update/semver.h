#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::update {

// A semantic version (major.minor.patch[-pre.release][+build]). Build metadata is kept for
// display but ignored when comparing, as the versioning rules require.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;

  // Strict parse; a leading "v" is accepted because release feeds often carry one.
  static std::optional<SemVer> parse(std::string_view text);

  std::string to_string() const;
};

// Precedence order: numeric parts, then a release ranks above any of its pre-releases, then the
// pre-release identifiers one by one (numeric ones numerically and below alphanumeric ones).
std::strong_ordering compare(const SemVer& a, const SemVer& b);

inline bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }
inline bool operator>(const SemVer& a, const SemVer& b) { return compare(a, b) > 0; }

}  // namespace zuvi::update

/*
 * Parses, prints and orders semantic versions. `parse` peels the text from the right, first the
 * build part and then the pre-release, until three dotted numbers remain; one bad piece rejects
 * the whole text. `compare` relies on the checks made there when it reads pre-release identifiers
 * as numbers. No state is shared.
 */
#include "framework/semver.h"

#include <algorithm>
#include <charconv>

namespace zuvi::framework {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::uint64_t> numeric_part(std::string_view text) {
  if (!all_digits(text)) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;  // no leading zeros
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits that exceed 64 bits, such as 18446744073709551616, make `from_chars` report an error
  // and are refused rather than wrapped.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    // Empty pieces are kept, so "1..3" gives "1", "" and "3", and the callers' checks then refuse
    // the empty one.
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

std::optional<SemVer> SemVer::parse_release(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  return parse(text);
}

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  // The build part goes first because it may contain hyphens: in "1.0.0+a-b" the hyphen must not
  // start a pre-release. "1.2.3-rc.1+b.5" leaves "1.2.3-rc.1" for the next step.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const auto build = text.substr(plus + 1);
    for (const auto part : split_dots(build)) {
      if (!identifier_chars(part)) return std::nullopt;
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The first hyphen is the separator and later ones belong to identifiers, so "1.0.0-a-b" has the
  // single identifier "a-b".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (const auto part : split_dots(text.substr(dash + 1))) {
      if (!identifier_chars(part)) return std::nullopt;
      // Refuses numeric identifiers with leading zeros or beyond 64 bits, so for parsed versions
      // `compare` can dereference `numeric_part`. Build identifiers skip this test, and "+001" is
      // accepted.
      if (all_digits(part) && !numeric_part(part)) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  const auto major = numeric_part(core[0]);
  const auto minor = numeric_part(core[1]);
  const auto patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) text += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) text += "+" + build;
  return text;
}

// The build part takes no part in the order: 1.0.0+a and 1.0.0+b compare equal although their
// texts differ.
std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release outranks its pre-releases.
    return b.pre_release.size() == 0 ? (a.pre_release.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
                                     : std::strong_ordering::greater;
  }
  const auto common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    const bool x_num = all_digits(x);
    const bool y_num = all_digits(y);
    if (x_num && y_num) {
      // Compared as numbers, "rc.2" comes before "rc.11"; as text it would come after.
      if (auto c = *numeric_part(x) <=> *numeric_part(y); c != 0) return c;
    } else if (x_num != y_num) {
      // A numeric identifier ranks below one with letters or hyphens, so 1.0.0-1 comes before
      // 1.0.0-a.
      return x_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // With all shared identifiers equal the shorter list ranks lower: 1.0.0-rc comes before
  // 1.0.0-rc.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace zuvi::framework

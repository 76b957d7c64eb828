/*
 * Reads and prints dotted three-number version strings. Parsing works from the right: the text
 * after '+' is cut off and checked, then the text after '-', and the rest must be three numbers. A
 * failed check returns an error that quotes the whole input instead of a half-filled Version.
 * Printing joins the parts in the same order and leaves out empty optional ones.
 */
#include "context/semver.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zuvi::context {
namespace {

using framework::Error;
using framework::fail;

// Overflow is a failure too: from_chars reports 18446744073709551616, one above the 64-bit
// maximum, as out of range. "0" passes, "01" does not.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  if (!std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); })) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size();
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || !std::ranges::all_of(part, [](unsigned char c) { return std::isalnum(c) || c == '-'; })) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    // After a trailing dot, as in "a.", start equals the text size, so the next round finds an
    // empty part and rejects it.
    start = dot + 1;
  }
}

}  // namespace

std::string Version::to_string() const {
  std::string text = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build.empty()) text += "+" + build;
  return text;
}

framework::Result<Version> parse_version(std::string_view text) {
  const auto bad = [&] { return fail(Error::invalid(fmt::format("invalid version: \"{}\"", text))); };
  Version version;
  std::string_view core = text;
  // '+' is cut before '-' because build text may hold a '-' itself: "1.2.3+a-b" has build "a-b"
  // and no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build)) return bad();
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) return bad();
    core = core.substr(0, dash);
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) return bad();
  if (!parse_number(core.substr(0, first), version.major) ||
      !parse_number(core.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(core.substr(second + 1), version.patch)) {
    return bad();
  }
  return version;
}

}  // namespace zuvi::context

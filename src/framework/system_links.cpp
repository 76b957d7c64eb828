/*
 * Decides by prefix which links may go to the system and makes untrusted text fit for one line.
 * The refusals of check_system_link quote the link through printable_excerpt, so control
 * characters in it cannot break up the message.
 */
#include "framework/system_links.h"

#include <fmt/format.h>

#include "framework/ascii_text.h"

namespace zuvi::framework {

namespace {

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

bool has_control_or_blank(std::string_view text) {
  // Unsigned bytes matter here: as signed values, UTF-8 bytes from 0x80 up would be negative and
  // count as control characters.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

Result<void> check_system_link(std::string_view url) {
  const bool web = starts_with_ignore_case(url, "http://") || starts_with_ignore_case(url, "https://");
  if (web) {
    const auto rest = url.substr(url.find("://") + 3);
    if (rest.empty() || rest.front() == '/' || has_control_or_blank(url))
      return fail(Error::invalid(fmt::format("not a valid web address: {}", printable_excerpt(url))));
    return {};
  }
  if (starts_with_ignore_case(url, "mailto:")) {
    if (has_control_or_blank(url))
      return fail(Error::invalid(fmt::format("not a valid mail link: {}", printable_excerpt(url))));
    return {};
  }
  return fail(Error::denied(
      fmt::format("refused to open {}: only http, https and mailto links go to the system", printable_excerpt(url))));
}

std::string printable_excerpt(std::string_view text, std::size_t max_bytes) {
  bool cut = false;
  if (text.size() > max_bytes) {
    // text[end] is the first byte dropped. With a limit of 4, "abcé" has 5 bytes and text[4]
    // continues the é, so end drops to 3 and the result is "abc...".
    std::size_t end = max_bytes;
    // Never end inside a UTF-8 sequence: back up over continuation bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string out;
  out.reserve(text.size() + 3);
  for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  if (cut) out += "...";
  return out;
}

}  // namespace zuvi::framework

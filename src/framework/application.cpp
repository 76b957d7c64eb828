/*
 * Works on URLs as plain text, without a full parse. resolve_app_url makes a relative page
 * absolute on the origin, and is_on_origin tells whether a finished URL belongs to it.
 */
#include "framework/application.h"

#include <cctype>

#include "framework/ascii_text.h"

namespace zuvi::framework {

namespace {

using framework::ascii_iequals;

// "scheme:" where the scheme is a letter followed by letters, digits, "+", "-" or ".".
bool has_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  // A "?" or "/" before the first colon rules out a scheme, so "page?t=1:2" counts as relative.
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool is_on_origin(std::string_view url, std::string_view origin) {
  if (origin.empty() || url.size() < origin.size()) return false;
  if (!ascii_iequals(url.substr(0, origin.size()), origin)) return false;
  if (url.size() == origin.size()) return true;
  // A matching prefix is not enough: an origin ending in ":80" also begins a URL with port 8080,
  // where the next character is "8" or "0" rather than a delimiter.
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string resolve_app_url(std::string_view origin, std::string_view page) {
  if (has_scheme(page)) return std::string(page);
  std::string url(origin);
  if (page.empty() || page.front() != '/') url += '/';
  url += page;
  return url;
}

}  // namespace zuvi::framework

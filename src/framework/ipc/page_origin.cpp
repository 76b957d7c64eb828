/*
 * Reduces an absolute URL to its scheme, host and optional port, both names in lower case. The
 * text is cut from left to right, and the first part that fails its check ends the work with no
 * origin.
 */
#include "framework/ipc/page_origin.h"

#include <algorithm>
#include <cctype>

#include "framework/ascii_text.h"

namespace zuvi::framework::ipc {
namespace {

std::string lower(std::string_view text) { return framework::ascii_lower(text); }

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::ranges::all_of(scheme, [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  const auto scheme = url.substr(0, colon);
  if (!valid_scheme(scheme)) return std::nullopt;
  auto rest = url.substr(colon + 3);
  const auto authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {  // IPv6 literal
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto p = authority.rfind(':'); p != std::string_view::npos) {
    host = authority.substr(0, p);
    port = authority.substr(p + 1);
  }
  if (host.empty()) return std::nullopt;
  if (!std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
  std::string origin = lower(scheme) + "://" + lower(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

}  // namespace zuvi::framework::ipc

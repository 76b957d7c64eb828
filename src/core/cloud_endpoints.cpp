/*
 * Turns base URLs and proxy server lists into hosts and ports that can be compared. URLs are cut
 * down step by step, from scheme to authority to host and port, and those that do not parse are
 * dropped from the list. Proxy lists are stricter: one malformed part discards the whole list.
 * Results own their strings, so they outlive the input text.
 */
#include "core/cloud_endpoints.h"

#include <algorithm>
#include <charconv>

#include "framework/ascii_text.h"
#include "state/unicode_text.h"

namespace zuvi::core {

using framework::ascii_lower;
using framework::parse_port;

namespace {

std::string_view trim(std::string_view text) { return state::trim_unicode_whitespace(text); }

}  // namespace

std::optional<CloudEndpoint> parse_cloud_endpoint(std::string_view url) {
  url = trim(url);
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string scheme = ascii_lower(url.substr(0, separator));
  std::uint16_t default_port;
  if (scheme == "http") default_port = 80;
  else if (scheme == "https") default_port = 443;
  else return std::nullopt;

  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find('/'));
  // The last '@' ends the user info, so an '@' inside a password does not become part of the host.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  // Bracketed IPv6 hosts are handled before the search for ':', because the address itself holds
  // colons: "[::1]:8080" gives host "::1" and port 8080.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    CloudEndpoint endpoint{std::string(authority.substr(1, close - 1)), default_port};
    const std::string_view rest = authority.substr(close + 1);
    if (rest.starts_with(':')) {
      if (auto port = parse_port(rest.substr(1))) endpoint.port = *port;
    }
    return endpoint;
  }
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    auto port = parse_port(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    return CloudEndpoint{std::string(authority.substr(0, colon)), *port};
  }
  return CloudEndpoint{std::string(authority), default_port};
}

std::vector<CloudEndpoint> cloud_endpoints(const std::vector<std::string>& urls) {
  std::vector<CloudEndpoint> endpoints;
  for (const auto& url : urls) {
    auto endpoint = parse_cloud_endpoint(url);
    if (endpoint && std::find(endpoints.begin(), endpoints.end(), *endpoint) == endpoints.end())
      endpoints.push_back(std::move(*endpoint));
  }
  return endpoints;
}

std::optional<std::vector<ProxyEntry>> parse_proxy_server(std::string_view text) {
  text = trim(text);
  std::vector<ProxyEntry> entries;
  std::size_t start = 0;
  // The last part sets start to one past the size, which ends the loop. Empty text runs one round
  // with a blank part and yields an empty list, not nullopt.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = trim(text.substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    // Only the first '=' splits, so a later one stays in the address.
    if (const auto equals = part.find('='); equals != std::string_view::npos) {
      const std::string_view scheme = trim(part.substr(0, equals));
      const std::string_view address = trim(part.substr(equals + 1));
      if (scheme.empty() || address.empty()) return std::nullopt;
      entries.push_back({ascii_lower(scheme), std::string(address)});
    } else {
      entries.push_back({std::nullopt, std::string(part)});
    }
  }
  return entries;
}

std::string proxy_entry_host(std::string_view address) {
  if (address.starts_with('[')) {
    address.remove_prefix(1);
    // Without a "]" find returns npos, and substr then takes the rest of the text.
    return std::string(address.substr(0, address.find(']')));
  }
  if (std::count(address.begin(), address.end(), ':') == 1)
    return std::string(address.substr(0, address.find(':')));
  return std::string(address);
}

}  // namespace zuvi::core

/*
 * Reports which services can be reached by opening TCP connections and dropping them at once.
 * `check_endpoints` probes the two local services on loopback, taking just the port from their
 * URLs, and sends the three cloud URLs through host parsing and name resolution. No HTTP is
 * spoken, so "reachable" means that something accepted the connection, not that the service is
 * healthy. The checks run one after another on the calling thread, so their waits add up.
 */
#include "services/endpoints.h"

#include <netdb.h>

#include "framework/ascii_text.h"
#include "services/health_probe.h"
#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

// The limit is per address: a host that resolves to three silent addresses can take about 1500 ms,
// plus the name lookup, which this does not bound.
constexpr int kConnectTimeoutMs = 500;


}  // namespace

nlohmann::ordered_json to_json(const DesktopEndpointStatus& status) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = status.name;
  out["label"] = status.label;
  out["url"] = status.url;
  out["checked"] = status.checked;
  out["reachable"] = status.reachable;
  return out;
}

std::uint16_t local_port_of(std::string_view url, std::uint16_t fallback) {
  const auto colon = url.rfind(':');
  const std::string_view tail = colon == std::string_view::npos ? url : url.substr(colon + 1);
  return framework::parse_port(tail).value_or(fallback);
}

bool check_local_reachable(std::uint16_t port) { return port_accepts_within(port, kConnectTimeoutMs); }

HostPort endpoint_host_port(std::string_view url) {
  std::string_view text = state::trim_unicode_whitespace(url);
  HostPort out;
  out.port = text.starts_with("https://") ? 443 : 80;
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) text = text.substr(scheme + 3);
  text = text.substr(0, text.find('/'));
  if (const auto at = text.rfind('@'); at != std::string_view::npos) text = text.substr(at + 1);
  // Bracketed IPv6 comes before the split at the last colon, because the address has colons of its
  // own: "[::1]:8080" gives "::1" and 8080.
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
      out.host = std::string(text);
      return out;
    }
    std::string_view host = text.substr(0, close);
    while (host.starts_with('[')) host.remove_prefix(1);
    out.host = std::string(host);
    const std::string_view rest = text.substr(close + 1);
    if (rest.starts_with(':')) {
      if (auto port = framework::parse_port(rest.substr(1))) out.port = *port;
    }
    return out;
  }
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    if (auto port = framework::parse_port(text.substr(colon + 1))) {
      out.host = std::string(text.substr(0, colon));
      out.port = *port;
      return out;
    }
  }
  out.host = std::string(text);
  return out;
}

bool check_url_reachable(std::string_view url) {
  const HostPort target = endpoint_host_port(url);
  // A blank URL ends here as unreachable, without a lookup.
  if (target.host.empty()) return false;
  addrinfo hints{};
  // Without a socket type the resolver may list an address once per type, and a silent host would
  // then cost several time-outs. The family stays open, so IPv4 and IPv6 are both tried.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(target.host.c_str(), std::to_string(target.port).c_str(), &hints, &found) != 0) return false;
  bool reachable = false;
  for (addrinfo* entry = found; entry != nullptr && !reachable; entry = entry->ai_next) {
    reachable = connect_within(entry->ai_addr, entry->ai_addrlen, kConnectTimeoutMs).valid();
  }
  ::freeaddrinfo(found);
  return reachable;
}

std::vector<DesktopEndpointStatus> check_endpoints(const ServiceProfile& profile, std::string_view daemon_url,
                                                   std::string_view engine_url) {
  std::vector<DesktopEndpointStatus> out;
  out.push_back({"zuvi-engine", "AI Engine", std::string(engine_url), true,
                 check_local_reachable(local_port_of(engine_url, 5231))});
  out.push_back({"zuvi-daemon", "Plugin Daemon", std::string(daemon_url), true,
                 check_local_reachable(local_port_of(daemon_url, 23478))});
  out.push_back({"zuvi-marketplace", "Marketplace", profile.marketplace_url, true, check_url_reachable(profile.marketplace_url)});
  out.push_back({"zuvi-account", "Account", profile.account_base_url, true, check_url_reachable(profile.account_base_url)});
  out.push_back({"zuvi-server", "Server", profile.server_base_url, true, check_url_reachable(profile.server_base_url)});
  return out;
}

}  // namespace zuvi::services

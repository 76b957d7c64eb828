#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/service_host.h"

namespace zuvi::services {

struct DesktopEndpointStatus {
  std::string name;
  std::string label;
  std::string url;
  bool checked = true;
  bool reachable = false;
};

nlohmann::ordered_json to_json(const DesktopEndpointStatus& status);

// Whether the engine, the daemon (always on 127.0.0.1, at the URL's port or their default) and
// the cloud marketplace, account service and server accept a TCP connection now (500 ms per
// address). Never fails. Blocking; for the diagnostics report.
std::vector<DesktopEndpointStatus> check_endpoints(const ServiceProfile& profile, std::string_view daemon_url,
                                                   std::string_view engine_url);

// The port after the last ':' of `url`, or `fallback` when that is not a port.
std::uint16_t local_port_of(std::string_view url, std::uint16_t fallback);
bool check_local_reachable(std::uint16_t port);
// Host and port of a base URL (443 for "https://", else 80), resolved and connected.
bool check_url_reachable(std::string_view url);

struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};
HostPort endpoint_host_port(std::string_view url);

}  // namespace zuvi::services

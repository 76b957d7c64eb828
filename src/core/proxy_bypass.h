#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cloud_endpoints.h"
#include "core/reachability.h"
#include "core/system_proxy.h"

namespace zuvi::core {

// "--proxy-server={} --proxy-bypass-list={}" when the system proxy is on, has no
// auto-configuration and lists loopback proxies only, and at least one non-loopback cloud host
// answers directly; the web views then keep the local proxy but bypass it for those hosts (and
// the user's own bypass entries, after them). None in every other case, so the web views follow
// the system proxy as usual. The result is logged to standard output.
std::optional<std::string> build_proxy_arguments(const SystemProxySettings& settings,
                                                 const std::vector<CloudEndpoint>& endpoints,
                                                 std::shared_ptr<EndpointProber> prober = tcp_prober());

// The proxy part of composed browser arguments, split for backends whose web engine takes proxy
// settings instead of switches: the server list and the bypass list, as written above.
struct ProxySwitches {
  std::string proxy_server;
  std::string bypass_list;
};
std::optional<ProxySwitches> parse_proxy_switches(const std::string& browser_arguments);

}  // namespace zuvi::core

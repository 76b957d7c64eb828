#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cloud_endpoints.h"

namespace zuvi::core {

inline constexpr std::chrono::milliseconds kProbeConnectTimeout{600};
inline constexpr std::chrono::milliseconds kProbeCollectWindow{1200};

// Answers whether a TCP connection to host:port can be opened. Implementations must be safe to
// call from several threads at once; a probe may outlive the caller that started it.
class EndpointProber {
public:
  virtual ~EndpointProber() = default;
  virtual bool reachable(const std::string& host, std::uint16_t port,
                         std::chrono::milliseconds timeout) = 0;
};

// Resolves host and port, takes the first address only and tries a TCP connect within the
// time-out (name resolution itself is not bounded by it), closing the socket at once.
bool probe_endpoint_reachable(const std::string& host, std::uint16_t port,
                              std::chrono::milliseconds timeout);

// The prober used by the application: `probe_endpoint_reachable`.
std::shared_ptr<EndpointProber> tcp_prober();

// Probes every endpoint on a detached thread of its own and returns the hosts that answered
// within `window` of the start, in the order their answers arrived. Late answers are dropped;
// the caller never waits longer than `window`.
std::vector<std::string> collect_reachable_hosts(const std::vector<CloudEndpoint>& endpoints,
                                                 std::shared_ptr<EndpointProber> prober,
                                                 std::chrono::milliseconds window = kProbeCollectWindow,
                                                 std::chrono::milliseconds connect_timeout = kProbeConnectTimeout);

}  // namespace zuvi::core

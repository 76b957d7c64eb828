#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

#include "framework/process/unique_fd.h"
#include "framework/tcp_connect.h"
#include "framework/result.h"
#include "services/service_host.h"

namespace zuvi::services {

// One "GET /health" over HTTP/1.0 to 127.0.0.1, reduced to four facts.
struct HealthProbeResult {
  bool connected = false;    // the connection was accepted in time
  bool http_reply = false;   // the answer begins with "HTTP/"
  bool status_200 = false;   // the answer contains " 200 " anywhere
  std::optional<std::string> body;  // after the first blank line; absent without one
};

inline constexpr std::size_t kProbeChunk = 1024;
inline constexpr std::size_t kProbeStopAfter = 16384;

// One time-out for connect, write and each read. Never fails; reads at most 17,408 bytes.
HealthProbeResult probe_health(std::uint16_t port, std::uint64_t timeout_ms);

// The daemon is healthy with " 200 " and a body containing "\"ok\":true"; the engine with any
// HTTP answer.
bool daemon_healthy(const HealthProbeResult& result);
bool engine_healthy(const HealthProbeResult& result);

// Plain TCP connect to 127.0.0.1:port; true when accepted (closed at once).
bool port_accepts(std::uint16_t port);
// The same within `timeout_ms`.
bool port_accepts_within(std::uint16_t port, int timeout_ms);

using framework::connect_within;

// Waits until the port accepts connections ("{name} did not start on port {port}" otherwise).
framework::Result<void> wait_for_port(ServiceHost& host, std::uint16_t port, std::string_view name);

// Readiness of one start: probes until healthy, then sends the ready event once. Blocking.
void watch_daemon_readiness(ServiceHost& host, std::uint16_t port);
void watch_engine_readiness(ServiceHost& host, std::uint64_t instance, std::uint16_t port);

// Liveness loops, one per service for the life of the shell: a service that was healthy and
// then misses three probes in a row is killed (its watchdog starts it again). Blocking; they
// end once `quitting` is set.
void daemon_liveness_loop(ServiceHost& host);
void engine_liveness_loop(ServiceHost& host);

// Starts a blocking job on the host's blocking pool, keeping the host alive while it runs.
void run_on_blocking_pool(ServiceHost& host, std::function<void(ServiceHost&)> job);

}  // namespace zuvi::services

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "services/service_host.h"

namespace zuvi::services {

// The port a service will listen on; `occupant` is set exactly when a fallback port was taken
// and describes who holds the preferred one.
struct PortChoice {
  std::uint16_t port = 0;
  std::optional<std::string> occupant;
};

struct PortPlan {
  std::string_view service;
  std::uint16_t preferred;
  std::uint16_t first_fallback;
  std::uint16_t last_fallback;
};

inline constexpr PortPlan kDaemonPorts{"zuvi-daemon", 23478, 23479, 23488};
inline constexpr PortPlan kEnginePorts{"zuvi-engine", 5231, 5232, 5241};

// Preferred port when free or freed from a leftover of ours; else the first usable fallback
// (the previous port first when it lies in the range). The error is the exhausted-scan text.
std::expected<PortChoice, std::string> choose_service_port(ServiceHost& host, const PortPlan& plan,
                                                           std::optional<std::uint16_t> previous);

std::expected<PortChoice, std::string> scan_fallback_ports(ServiceHost& host, const PortPlan& plan,
                                                           std::optional<std::uint16_t> previous,
                                                           const std::string& preferred_summary);

// True once the port stops accepting connections, within the release wait.
bool wait_port_released(ServiceHost& host, std::uint16_t port);

// The daemon's and the engine's previous ports: the state's slot, else desktop-services.json in
// <home>/runtime ("port" for the daemon, the port of "engineUrl" for the engine).
std::optional<std::uint16_t> previous_daemon_port(ServiceHost& host);
std::optional<std::uint16_t> previous_engine_port(ServiceHost& host);

// The port part of an engine URL ("http://127.0.0.1:5236/api" gives 5236).
std::optional<std::uint16_t> port_of_engine_url(std::string_view url);

}  // namespace zuvi::services

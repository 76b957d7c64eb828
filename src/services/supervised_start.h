#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/output_runner.h"
#include "services/port_choice.h"
#include "services/service_host.h"

namespace zuvi::services {

// What a service's own preparation hands to the shared spawn: where and how to run it.
struct PreparedSpawn {
  std::filesystem::path work_dir;
  EnvPairs env;
  std::uint16_t port = 0;
};

// A service's slots in the runtime state.
struct SupervisedSlots {
  std::atomic<bool> state::DesktopRuntimeState::* start_in_flight;
  state::Guarded<std::optional<state::SidecarChild>> state::DesktopRuntimeState::* child;
  state::Guarded<std::optional<std::uint32_t>> state::DesktopRuntimeState::* pid;
  std::atomic<std::uint64_t> state::DesktopRuntimeState::* instance;
  state::Guarded<std::vector<std::uint64_t>> state::DesktopRuntimeState::* crash_history;
};

// One supervised service (the engine or the daemon) as the shared start and restart see it:
// its slots in the runtime state and the steps that differ between services.
struct SupervisedService {
  std::string_view name;        // "zuvi-engine"
  std::string_view start_name;  // "start_engine", as the console lines name the routine
  RunnerService runner;
  SupervisedSlots slots;
  // Port choice and environment, after the status says "starting"; the error is the answer.
  std::function<std::expected<PreparedSpawn, std::string>(ServiceHost& host)> prepare;
  // Probes the new instance until it is ready (runs on the blocking pool).
  std::function<void(ServiceHost& host, std::uint64_t instance, std::uint16_t port)> watch_readiness;
  void (*kill_by_pid)(ServiceHost& host);
};

// The port choice of a supervised service, made where its preparation needs it: the plan's
// port (the previous one first) is recorded in `slot` and a fallback is announced with
// "zuvi://<daemon|engine>-port-fallback"; without a port the status turns "error" and
// "zuvi://<daemon|engine>-fatal" is sent. The error is the exhausted-scan text.
std::expected<std::uint16_t, std::string> take_service_port(ServiceHost& host, const PortPlan& plan,
                                                           std::optional<std::uint16_t> previous,
                                                           state::Guarded<std::optional<std::uint16_t>>& slot);

// Prepares and spawns the service, one start at a time: a start that finds another running, or
// the shell quitting, logs and succeeds at once. The child and its pid are recorded before the
// new instance number is published; a stop that began meanwhile gets the child killed here.
// Blocking; the error is its display text.
std::expected<void, std::string> start_supervised(ServiceHost& host, const SupervisedService& service);

// The restart command: clears the crash history, then kills a held child (its watchdog starts
// the next instance) or starts one at once. Null, or the start's error text.
std::expected<nlohmann::ordered_json, std::string> restart_supervised(ServiceHost& host,
                                                                     const SupervisedService& service);

}  // namespace zuvi::services

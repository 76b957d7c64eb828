#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/service_host.h"
#include "state/runtime_state.h"

namespace zuvi::services {

// Writers of the five service status slots. Each changes its slot (skipped when the name has
// no slot or the slot is poisoned), releases it, then records one runtime event. None fails.
void mark_service_starting(ServiceHost& host, std::string_view name);
void mark_service_running(ServiceHost& host, std::string_view name, std::uint32_t pid);
void mark_service_skipped(ServiceHost& host, std::string_view name, std::string_view reason);
void mark_service_error(ServiceHost& host, std::string_view name, std::string_view message);
void mark_service_exited(ServiceHost& host, std::string_view name, std::optional<std::int32_t> exit_code,
                         std::optional<std::int32_t> signal);
// "{step} failed: {error}" as the error status, plus one line on standard error.
void record_service_step_failure(ServiceHost& host, std::string_view name, std::string_view step,
                                 std::string_view error);

// Appends to the recent-event ring (newest 80 kept); a poisoned ring drops the event.
void push_runtime_event(ServiceHost& host, std::string_view service, std::string_view level,
                        std::string_view message);

state::DesktopServiceStatus service_status_snapshot(state::DesktopRuntimeState& state, std::string_view name,
                                                    std::string_view label, bool required, bool local);
// The five services in list order; account and server are required and local only in the
// development profile.
std::vector<state::DesktopServiceStatus> service_status_list(state::DesktopRuntimeState& state, bool development);
nlohmann::ordered_json service_status_list_json(state::DesktopRuntimeState& state, bool development);

// Sends `event_name` {"message"} to every window, adding the most telling recent cause: the
// newest event of this service naming an access problem, else the slot's lastError.
void emit_service_fatal(ServiceHost& host, std::string_view service, const std::string& event_name,
                        std::string_view message);

// Payload records of the shell's service events (keys in this order).
nlohmann::ordered_json port_payload(std::uint16_t port);
nlohmann::ordered_json port_fallback_payload(std::uint16_t port, std::string_view occupant);
nlohmann::ordered_json service_fatal_payload(std::string_view message);

}  // namespace zuvi::services

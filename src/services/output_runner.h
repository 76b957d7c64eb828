#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/process/process_events.h"
#include "framework/task_runtime.h"
#include "services/service_host.h"

namespace zuvi::services {

// Which service a runner watches; decides its prefix, its restart rules and its slots.
enum class RunnerService { Daemon, Engine, Server, Account };

// Reads one child's output events until the stream ends: classifies every line onto the status
// slot and the recent events, echoes it when verbose, records command errors and the
// termination. For the daemon and the engine a termination empties their slots and, unless the
// shell quits, takes the crash-loop step (a watchdog restart or giving up).
//
// `instance` is the start's instance number (daemon and engine): a runner whose service has
// been started again since ends at its next event without touching anything.
framework::Task<void> output_runner(std::shared_ptr<ServiceHost> host, std::shared_ptr<framework::ProcessEvents> events,
                                    RunnerService service, std::uint64_t instance, bool verbose);

// Starts `output_runner` as a task of the host's runtime (its handle is not kept).
void start_output_runner(ServiceHost& host, std::shared_ptr<framework::ProcessEvents> events, RunnerService service,
                         std::uint64_t instance, bool verbose);

// Level of one output line ("info", "warn" or "error") by its markers, else the stream's default.
std::string classify_line_level(std::string_view line, std::string_view default_level);
// Records the line on the service's slot and, when not empty, as a recent event.
void classify_service_line(ServiceHost& host, std::string_view service, std::string_view default_level,
                           std::string_view line);

// ZUVI_DESKTOP_VERBOSE_LOGS is "1", "on", "yes" or "true" (ASCII case ignored, no trimming).
bool verbose_logs_enabled(const ServiceHost& host);

// The URL of the daemon's ready line {"type":"zuvi-daemon-ready","url":"..."}, else none.
std::optional<std::string> parse_daemon_ready_line(std::string_view line);

// Sleep `delay_ms`, then start the service again unless the shell quits or it is back already.
void daemon_watchdog(ServiceHost& host, std::uint64_t delay_ms);
void engine_watchdog(ServiceHost& host, std::uint64_t delay_ms, std::uint64_t instance);

}  // namespace zuvi::services

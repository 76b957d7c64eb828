#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "files/file_transfer.h"
#include "framework/clock.h"
#include "framework/task_runtime.h"
#include "state/env_profile.h"
#include "state/runtime_state.h"
#include "state/service_status.h"

namespace zuvi::files {

inline constexpr const char* kDefaultDaemonUrl = "http://127.0.0.1:23478";

// Where the report's pieces come from. The supervision subsystem provides the service list and
// the endpoint checks; they are passed in so this report does not depend on how they work.
struct DiagnosticsSources {
  // The five service records in list order; `development` is true for the "dev" profile.
  std::function<std::vector<state::DesktopServiceStatus>(state::DesktopRuntimeState& state, bool development)>
      service_status_list;
  // The five endpoint records (JSON objects) for the profile, the daemon URL and the engine URL.
  // Blocks for up to a few seconds; runs on the blocking pool.
  std::function<nlohmann::ordered_json(const state::EnvProfile& profile, const std::string& daemon_url,
                                       const std::string& engine_url)>
      check_endpoints;
  const framework::Clock* clock = nullptr;  // default: the system clock
};

// Gathers the report: profile, service URLs, service records, endpoint checks and recent
// events, with its ten keys in a fixed order. Fails with the profile resolver's text, or with
// "endpoint diagnostics failed: {}" when the endpoint job fails. `state` must outlive the call.
framework::Task<CommandAnswer> desktop_diagnostics(framework::TaskRuntime& runtime, state::DesktopRuntimeState& state,
                                                  DiagnosticsSources sources);

}  // namespace zuvi::files

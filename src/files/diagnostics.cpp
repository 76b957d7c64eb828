/*
 * Builds one JSON report on the state of the desktop program: its profile, URLs, services,
 * endpoint checks and recent events. The profile comes first because the other steps depend on it
 * and its failure ends the call. Services and events are copied from the shared state before the
 * wait, then the slow endpoint checks run on the blocking pool, and the report is put together
 * after they return.
 */
#include "files/diagnostics.h"

#include <fmt/format.h>

namespace zuvi::files {

framework::Task<CommandAnswer> desktop_diagnostics(framework::TaskRuntime& runtime, state::DesktopRuntimeState& state,
                                                  DiagnosticsSources sources) {
  const auto profile = state::current_env_profile(state);
  if (!profile) co_return std::unexpected(profile.error());

  // Each group is locked alone, only to copy out.
  const std::string daemon_url = state.daemon_url.get().value_or(std::nullopt).value_or(kDefaultDaemonUrl);
  auto services = nlohmann::ordered_json::array();
  // An unset source gives an empty array, so its key is still present in the report.
  if (sources.service_status_list) {
    for (const auto& status : sources.service_status_list(state, profile->is_dev())) services.push_back(state::to_json(status));
  }
  auto recent_events = nlohmann::ordered_json::array();
  for (const auto& event : state.recent_events.get().value_or(std::vector<state::DesktopRuntimeEvent>{})) {
    recent_events.push_back(state::to_json(event));
  }
  const std::string checked_engine_url = fmt::format("http://127.0.0.1:{}", state::current_engine_port(state));

  // Named before the co_await: see the note in file_transfer.cpp.
  auto job = [check = sources.check_endpoints, profile = *profile, daemon_url, checked_engine_url] {
    return check ? check(profile, daemon_url, checked_engine_url) : nlohmann::ordered_json::array();
  };
  auto endpoints = co_await runtime.run_blocking(std::move(job));
  if (!endpoints) co_return std::unexpected("endpoint diagnostics failed: " + endpoints.error());

  const framework::Clock& clock = sources.clock ? *sources.clock : framework::SystemClock::instance();
  const std::int64_t now = clock.wall_ms();
  nlohmann::ordered_json report;
  // A clock before 1970 gives a negative value, which the unsigned cast would turn into a huge
  // number; it is reported as 0.
  report["generatedAt"] = static_cast<std::uint64_t>(now < 0 ? 0 : now);
  report["environment"] = std::string(profile->name);
  report["daemonUrl"] = daemon_url;
  // The port is read again after the wait, so this URL can differ from the one the endpoint checks
  // were given.
  report["engineUrl"] = fmt::format("http://127.0.0.1:{}", state::current_engine_port(state));
  report["accountBaseUrl"] = state::resolve_account_base_url(*profile);
  report["zuviServerBaseUrl"] = state::resolve_server_base_url(*profile);
  report["marketplaceUrl"] = state::resolve_marketplace_url(*profile);
  // Keys keep the order of these assignments, so moving a line changes the output.
  report["services"] = std::move(services);
  report["endpoints"] = std::move(*endpoints);
  report["recentEvents"] = std::move(recent_events);
  co_return report;
}

}  // namespace zuvi::files

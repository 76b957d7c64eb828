/*
 * Builds one JSON object from the runtime state and the environment profile, which is resolved
 * first because several of the URLs depend on it.
 */
#include "core/commands/runtime_info.h"

#include <fmt/format.h>

#include "state/env_profile.h"

namespace zuvi::core {

std::expected<nlohmann::ordered_json, std::string> desktop_runtime_info(const state::DesktopRuntimeState& state) {
  auto profile = state::current_env_profile(state);
  if (!profile) return std::unexpected(std::move(profile.error()));

  std::string daemon_url = kDefaultDaemonUrl;
  // Two levels can be empty here, the read itself and the stored value; either one keeps the
  // default.
  if (auto stored = state.daemon_url.get(); stored && stored->has_value()) daemon_url = **stored;
  const std::string engine_url = fmt::format("http://127.0.0.1:{}", state::current_engine_port(state));

  // ordered_json keeps insertion order, so these assignments fix the order of the keys.
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["daemonUrl"] = daemon_url;
  info["engineUrl"] = engine_url;
  info["environment"] = std::string(profile->name);
  info["appVersion"] = state::resolve_app_version();
  info["accountBaseUrl"] = state::resolve_account_base_url(*profile);
  info["zuviServerBaseUrl"] = state::resolve_server_base_url(*profile);
  info["marketplaceUrl"] = state::resolve_marketplace_url(*profile);
  return info;
}

}  // namespace zuvi::core

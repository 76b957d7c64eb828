#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

#include "state/runtime_state.h"

namespace zuvi::core {

inline constexpr const char* kDefaultDaemonUrl = "http://127.0.0.1:23478";

// The service URLs and environment of this shell, keys in this order: daemonUrl, engineUrl,
// environment, appVersion, accountBaseUrl, zuviServerBaseUrl, marketplaceUrl. Fails as a whole
// with the profile's error text. Poisoned daemon-URL or engine-port groups fall back to the
// preferred ports.
std::expected<nlohmann::ordered_json, std::string> desktop_runtime_info(const state::DesktopRuntimeState& state);

}  // namespace zuvi::core

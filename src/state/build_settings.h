#pragma once

#include <optional>
#include <string>

namespace zuvi::state {

// Values fixed when the shell is built (CMake cache variables ZUVI_BUILD_*); an empty cache
// value leaves the setting absent.
struct BuildSettings {
  std::optional<std::string> app_version;
  std::optional<std::string> account_base_url;
  std::optional<std::string> server_base_url;
  std::optional<std::string> marketplace_url;
  std::optional<std::string> registry_url;
  std::optional<std::string> expected_friends_realm;
};

// The settings of this build.
const BuildSettings& build_settings();

}  // namespace zuvi::state

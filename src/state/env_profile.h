#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/build_settings.h"

namespace zuvi::state {

struct DesktopRuntimeState;

// One of the three built-in environment profiles. Only "dev" runs the account service and the
// server on this machine and switches desktop updates off.
struct EnvProfile {
  std::string_view name;  // "dev", "beta" or "stable"
  std::string_view label;
  std::string_view account_base_url;
  std::string_view server_base_url;
  std::string_view marketplace_url;
  std::string_view registry_url;
  bool local_services = false;
  std::string_view friends_realm;
  // The profile's JSON document as shipped with the shell; only "friendsRealm" is read from it.
  std::string_view document;

  bool is_dev() const { return name == "dev"; }
};

const EnvProfile& dev_profile();
const EnvProfile& beta_profile();
const EnvProfile& stable_profile();

using ProfileResult = std::expected<EnvProfile, std::string>;

// Trims Unicode white space, lower-cases and matches the names and their aliases.
ProfileResult parse_env_profile(std::string_view text);
// ZUVI_DESKTOP_ENV, "stable" when unset or not valid UTF-8.
ProfileResult env_profile_from_var();
// The profile the setup hook cached in the shared state; the variable again when the cache is
// empty or poisoned.
ProfileResult current_env_profile(const DesktopRuntimeState& state);

// The variable's text (untrimmed) when set and not blank; else the build value (untrimmed) when
// not blank; else the default.
std::string env_or_build_default(const char* variable, const std::optional<std::string>& build_value,
                                 std::string_view fallback);

// The settings resolved from the environment, the build and the profile.
std::string resolve_app_version(const BuildSettings& build = build_settings());
std::string resolve_account_base_url(const EnvProfile& profile,
                                     const BuildSettings& build = build_settings());
std::string resolve_server_base_url(const EnvProfile& profile,
                                    const BuildSettings& build = build_settings());
std::string resolve_marketplace_url(const EnvProfile& profile,
                                    const BuildSettings& build = build_settings());
std::string resolve_registry_url(const EnvProfile& profile,
                                 const BuildSettings& build = build_settings());

// The profile's friends realm, confirmed by the variables and the build's expected realm, or
// one of the codes "friend_realm_not_configured_or_invalid",
// "friend_realm_local_services_required", "friend_realm_configuration_conflict".
std::expected<std::string, std::string> resolve_friends_realm(
    const EnvProfile& profile, const BuildSettings& build = build_settings());
std::expected<std::string, std::string> validate_friends_realm(
    std::string_view realm, const std::vector<std::optional<std::string>>& candidates);

}  // namespace zuvi::state

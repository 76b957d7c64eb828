#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "services/service_host.h"

namespace zuvi::services {

// Prepares and spawns the daemon (single start at a time; a second caller logs and succeeds at
// once). Blocking; the error is its display text.
std::expected<void, std::string> start_daemon(ServiceHost& host);

// The `restart_daemon` command: clears the crash history, then kills a held daemon (its
// watchdog starts it again) or starts one at once. Null, or the start's error text.
std::expected<nlohmann::ordered_json, std::string> restart_daemon(ServiceHost& host);

// The `desktop_daemon_local_token` command: the trimmed token, null, or the read error.
std::expected<nlohmann::ordered_json, std::string> desktop_daemon_local_token(ServiceHost& host);

struct LocalAuthMode {
  std::string mode;
  std::string source;
};
// ZUVI_DAEMON_LOCAL_AUTH when set and not blank ("operator override"), else "enforce".
LocalAuthMode daemon_local_auth_mode(const ServiceHost& host);

}  // namespace zuvi::services

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "services/service_host.h"

namespace zuvi::services {

// The origins under which the frontend reaches the services: the two development servers and
// the web view's three origins for the embedded pages.
inline constexpr std::string_view kFrontendHttpOrigin = "http://zuvi-desktop.localhost";
inline constexpr std::string_view kAllowedFrontendOrigins =
    "http://localhost:7157,http://127.0.0.1:7157,zuvi-desktop://localhost,http://zuvi-desktop.localhost,"
    "https://zuvi-desktop.localhost";

// `dir` first, then the entries of `current` (a ':' list) that are not the same path as `dir`,
// in order; empty entries stay. `dir` alone when it cannot be joined (it contains ':').
std::string prepend_path_entry(const std::filesystem::path& dir, const std::optional<std::string>& current);

// The PATH every child service gets: <home>/bin first; none without a home folder.
std::optional<std::string> path_env_with_home_bin(const ServiceHost& host);

// The service's working folder in the application data folder, created with its parents.
framework::Result<std::filesystem::path> service_work_dir(const ServiceHost& host, std::string_view name);

// ZUVI_DAEMON_LOCAL_TOKEN_PATH (trimmed, made absolute) or <home>/daemon-local-token.
std::optional<std::filesystem::path> daemon_local_token_path(const ServiceHost& host);

// The executable of a service beside the shell (the same name without an extension).
framework::Result<std::filesystem::path> sidecar_path(const ServiceHost& host, std::string_view name);

}  // namespace zuvi::services

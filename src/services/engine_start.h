#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "services/service_host.h"

namespace zuvi::services {

// Prepares and spawns the engine (single start at a time), numbering the new instance.
std::expected<void, std::string> start_engine(ServiceHost& host);

// The `restart_engine` command: clears the crash history, then kills a held engine (its
// watchdog starts the next instance) or starts one at once. Null, or the start's error text.
std::expected<nlohmann::ordered_json, std::string> restart_engine(ServiceHost& host);

}  // namespace zuvi::services

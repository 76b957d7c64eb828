#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "framework/task_runtime.h"
#include "state/update_state.h"
#include "update/update_context.h"

namespace zuvi::update {

// An available release as the check reports it (keys: version, currentVersion, body, date,
// target, downloadUrl).
nlohmann::ordered_json update_info_json(const state::UpdateRelease& release, const std::string& shell_version);

// The `desktop_check_update` command: {status "disabled" | "none" | "available", currentVersion,
// update, message}. Stateless: it neither reads nor changes the update slot. In the development
// profile it answers "disabled" without any network access.
framework::Task<CommandResult> desktop_check_update(UpdateContextPtr context);

}  // namespace zuvi::update

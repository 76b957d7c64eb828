#pragma once

#include <cstdint>
#include <string>

#include "framework/task_runtime.h"
#include "update/update_context.h"

namespace zuvi::update {

// The `desktop_install_update` command: installs the kept download, or checks, downloads and
// installs in one go when none is kept. Answers null at once.
CommandResult desktop_install_update(const UpdateContextPtr& context);

// The `desktop_cancel_update` command: stops a running check or download; an install cannot
// be cancelled.
CommandResult desktop_cancel_update(const UpdateContext& context);

// Stops the services, hides the tray and hands the kept download to the installer; restarts
// the application on success. After a failure the tray comes back, the download is kept for
// another attempt and the services are started again. Runs in one go on the calling thread.
void install_update_flow(const UpdateContextPtr& context, std::uint64_t generation);

// The installed version could not be started: the slot says so ("error" with the reason), the
// tray comes back and the services start again, so the user can go on and restart by hand.
void restart_failed(const UpdateContextPtr& context, std::uint64_t generation, const std::string& reason);

// The task started by the install command: the flow, then forgetting its own handle.
framework::Task<void> update_install_task(UpdateContextPtr context, std::uint64_t generation);

}  // namespace zuvi::update

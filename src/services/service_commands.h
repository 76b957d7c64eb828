#pragma once

#include <memory>

#include "core/commands/command_table.h"
#include "services/service_host.h"

namespace zuvi::services {

// Puts the bodies of `restart_daemon`, `restart_engine` and `desktop_daemon_local_token` into
// the dispatcher's table. They run synchronously on the main thread as the frontend expects.
void register_service_commands(core::CommandTable& table, std::shared_ptr<ServiceHost> host);

}  // namespace zuvi::services

/*
 * Binds three command names to their service functions; each handler captures its own shared_ptr,
 * so the host stays alive as long as the table keeps any of them.
 */
#include "services/service_commands.h"

#include "services/daemon_start.h"
#include "services/engine_start.h"

namespace zuvi::services {

void register_service_commands(core::CommandTable& table, std::shared_ptr<ServiceHost> host) {
  table.set_sync("restart_daemon", [host](const core::CommandCall&) { return restart_daemon(*host); });
  table.set_sync("restart_engine", [host](const core::CommandCall&) { return restart_engine(*host); });
  table.set_sync("desktop_daemon_local_token",
                 [host](const core::CommandCall&) { return desktop_daemon_local_token(*host); });
}

}  // namespace zuvi::services

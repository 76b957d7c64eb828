/*
 * Connects the service hooks of the install flow to the supervision; each hook holds its own share
 * of the host, so it stays usable after the caller has let go of its pointer.
 */
#include "update/update_services.h"

#include <fmt/format.h>

#include "services/process_tree.h"

namespace zuvi::update {

void use_local_services(UpdateHooks& hooks, std::shared_ptr<services::ServiceHost> host,
                        std::function<void()> run_bootstrap) {
  hooks.stop_local_services = [host] { services::stop_local_services(*host); };
  hooks.kill_stale_service_processes = [host] { services::kill_stale_service_processes(*host); };
  hooks.wait_for_stopped_services = [host](std::chrono::milliseconds limit) {
    if (!host->ending.wait(limit))
      host->err(fmt::format("[zuvi-desktop] stopped services still running after {} ms — installing anyway\n",
                            limit.count()));
  };
  hooks.restart_local_services = [host, run_bootstrap = std::move(run_bootstrap)] {
    // Cleared before the bootstrap runs, so the start-up does not meet a shell still marked as
    // quitting.
    if (host->state) host->state->quitting.store(false);
    if (run_bootstrap) run_bootstrap();
  };
}

}  // namespace zuvi::update

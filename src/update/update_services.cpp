#include "update/update_services.h"

#include "services/process_tree.h"

namespace zuvi::update {

void use_local_services(UpdateHooks& hooks, std::shared_ptr<services::ServiceHost> host,
                        std::function<void()> run_bootstrap) {
  hooks.stop_local_services = [host] { services::stop_local_services(*host); };
  hooks.kill_stale_service_processes = [host] { services::kill_stale_service_processes(*host); };
  hooks.restart_local_services = [host, run_bootstrap = std::move(run_bootstrap)] {
    if (host->state) host->state->quitting.store(false);
    if (run_bootstrap) run_bootstrap();
  };
}

}  // namespace zuvi::update

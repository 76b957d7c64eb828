#pragma once

#include <functional>
#include <memory>

#include "services/service_host.h"
#include "update/update_context.h"

namespace zuvi::update {

// Fills the service hooks of the install flow from the supervision: stop the local services and
// the stale service processes before installing, and after a failed install clear the quitting
// flag and run `run_bootstrap` (the shell's service start-up) so the shell gets its services back.
void use_local_services(UpdateHooks& hooks, std::shared_ptr<services::ServiceHost> host,
                        std::function<void()> run_bootstrap);

}  // namespace zuvi::update

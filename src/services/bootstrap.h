#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "services/service_host.h"

namespace zuvi::services {

// The start-up sequence of the local services, run once on the thread "zuvi-runtime-startup":
// install the command-line tool, the development account service and server (or their
// "skipped" status), the marketplace status, the engine and its port wait, the daemon, and the
// two liveness loops. A failed step is recorded on a status slot and never stops later steps;
// nothing starts once the shell quits.
void bootstrap_local_services(ServiceHost& host, const ServiceProfile& profile);

// Starts the thread running `bootstrap_local_services` (not joined). A thread that cannot be
// created is recorded on the engine's status as the step "start runtime thread".
void start_runtime_startup_thread(ServiceHost& host, ServiceProfile profile);

// Copies <shell>/zuvi to <home>/bin/zuvi when missing, of another size or older (through a
// temporary name and a rename, mode 0755), removes the retired alias, and links the tool into
// the user's bin folder (`link_cli_into_user_bin`). The error text is the failed step's.
framework::Result<std::filesystem::path> install_cli(ServiceHost& host);

std::string service_config_path(const ServiceHost& host, const char* variable, std::string_view relative);
std::filesystem::path dev_service_dir(const ServiceHost& host, std::string_view folder);

}  // namespace zuvi::services

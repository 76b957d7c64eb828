#pragma once

#include <filesystem>
#include <string_view>

#include "framework/process/child_process.h"
#include "framework/result.h"
#include "services/service_host.h"
#include "state/sidecar_child.h"

namespace zuvi::services {

// Spawns the service executable `name` beside the shell in `work_dir`, with `added` applied on
// top of the environment every child inherits, in order. No arguments.
framework::Result<framework::SpawnedChild> spawn_service(ServiceHost& host, std::string_view name,
                                                         const std::filesystem::path& work_dir, const EnvPairs& added);

// The child handle and its stdin as the shared state keeps them.
state::SidecarChild to_sidecar(framework::SpawnedChild& spawned);

// Puts `child` in `slot`, releasing any handle held there (that never stops its process). A
// poisoned slot keeps its content and `child` is released instead.
void store_child(framework::Guarded<std::optional<state::SidecarChild>>& slot, state::SidecarChild child);

}  // namespace zuvi::services

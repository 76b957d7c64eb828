/*
 * Finds a service executable, spawns it with its environment, and repacks the child for the shared
 * state's slot. The expected order is `spawn_service`, `to_sidecar`, then `store_child`.
 */
#include "services/service_spawn.h"

#include "services/start_routines.h"

namespace zuvi::services {

framework::Result<framework::SpawnedChild> spawn_service(ServiceHost& host, std::string_view name,
                                                         const std::filesystem::path& work_dir, const EnvPairs& added) {
  auto program = sidecar_path(host, name);
  if (!program) return framework::fail(program.error());
  framework::SpawnOptions options;
  options.program = *program;
  options.working_dir = work_dir;
  // Without a `child_environment` function the base keeps the default of `SpawnOptions`.
  if (host.child_environment) options.base_environment = host.child_environment();
  options.added_environment = added;
  return framework::ChildProcess::spawn(options);
}

state::SidecarChild to_sidecar(framework::SpawnedChild& spawned) {
  // `release` gives up the stdin end held by `spawned`, so convert a spawned child once.
  return state::SidecarChild{spawned.process, state::StdinPipe(spawned.stdin_write.release())};
}

void store_child(framework::Guarded<std::optional<state::SidecarChild>>& slot, state::SidecarChild child) {
  // Declared outside the lambda so that the old handle outlives the locked section.
  std::optional<state::SidecarChild> previous;
  (void)slot.with([&](std::optional<state::SidecarChild>& value) {
    previous = std::exchange(value, std::optional<state::SidecarChild>(std::move(child)));
  });
  // `previous` (or `child`, when the slot was poisoned) is released here, outside the lock.
}

}  // namespace zuvi::services

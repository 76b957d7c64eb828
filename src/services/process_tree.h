#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/guarded.h"
#include "framework/process/pinned_process.h"
#include "framework/process/proc_snapshot.h"
#include "services/service_host.h"
#include "state/sidecar_child.h"

namespace zuvi::framework {
class ChildProcess;
}

namespace zuvi::services {

// The root first, then its descendants breadth-first (children in snapshot order); every pid
// once, whatever cycles the pairs (pid, parent pid) contain.
std::vector<pid_t> collect_process_tree(const std::vector<std::pair<pid_t, pid_t>>& pairs, pid_t root);

// SIGKILL through a pidfd, once the process is confirmed to be the one the snapshot saw (same
// start time and owner); true when the signal was delivered by this call. A process that can't
// be confirmed is left alone and logged. A signalled process joins `host.ending`.
bool terminate_process(ServiceHost& host, const framework::ProcessInfo& seen);

// Kills `root` and everything below it, parent first, plus the members of its process group
// (orphans that the system moved away from the tree). The root is signalled only through
// `child`, its handle; without one (or with another process's) nothing is signalled, and when
// the handle says the root has ended its pid is not signalled (the number may belong to
// another process by now). Only our own user's processes are signalled, each through a pidfd
// confirmed against the snapshot; the shell itself and its ancestors never are. Reports the
// outcome on the console.
void kill_process_tree(ServiceHost& host, std::string_view name, pid_t root, const framework::ChildProcess* child);

// The same for a root held by a pidfd since it was judged ours (a port holder): when that
// process has ended, nothing is signalled, whoever holds its number now.
void kill_process_tree(ServiceHost& host, std::string_view name, const framework::PinnedProcess& root);

// Empty the service's pid and child slots, then kill the tree of the pid taken.
void kill_daemon_by_pid(ServiceHost& host);
void kill_engine_by_pid(ServiceHost& host);

// Takes the child out of a server or account slot and kills its tree.
void stop_child_slot(ServiceHost& host, std::string_view name,
                     framework::Guarded<std::optional<state::SidecarChild>>& slot);

// Sets `quitting` for good and ends the daemon, the engine, the server and the account service.
void stop_local_services(ServiceHost& host);

// Before an update: ends leftover service processes of this installation (our user, an
// executable under the install roots, a service name), with their trees.
void kill_stale_service_processes(ServiceHost& host);

}  // namespace zuvi::services

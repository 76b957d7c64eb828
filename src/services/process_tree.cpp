#include "services/process_tree.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <set>

#include <fmt/format.h>

#include "framework/ascii_text.h"
#include "framework/process/child_process.h"
#include "framework/process/pinned_process.h"
#include "framework/process/proc_snapshot.h"
#include "services/install_roots.h"
#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

// Longest a stop waits for the start-up thread: its sleeps end at once on `quitting`, only a
// health probe in flight (bounded by its own time-out) can hold it.
constexpr std::chrono::milliseconds kStartupEndWait{5000};

// Processes that must never be signalled whatever a snapshot says: init, the shell itself and
// the chain of processes that started it.
std::set<pid_t> protected_pids() {
  std::set<pid_t> out{1, 0};
  for (pid_t pid : framework::ancestors_of(::getpid())) out.insert(pid);
  return out;
}

std::vector<std::pair<pid_t, pid_t>> pairs_of(const std::vector<framework::ProcessInfo>& snapshot) {
  std::vector<std::pair<pid_t, pid_t>> pairs;
  pairs.reserve(snapshot.size());
  for (const auto& entry : snapshot) pairs.emplace_back(entry.pid, entry.parent_pid);
  return pairs;
}

template <typename PidSlot, typename ChildSlot>
void kill_by_pid_slot(ServiceHost& host, std::string_view name, PidSlot& pid_slot, ChildSlot& child_slot) {
  std::optional<std::uint32_t> pid;
  (void)pid_slot.with([&](std::optional<std::uint32_t>& value) { pid = std::exchange(value, std::nullopt); });
  std::optional<state::SidecarChild> child;
  (void)child_slot.with([&](std::optional<state::SidecarChild>& value) { child = std::exchange(value, std::nullopt); });
  // A start records the child before its pid: a stop between the two finds only the child, which
  // is still ours to end (else it would outlive the shell).
  if (!pid && child && child->process) pid = static_cast<std::uint32_t>(child->process->pid());
  if (pid) {
    // Only the child handle of that very pid holds the process; a pid without one is left alone.
    const framework::ChildProcess* handle = nullptr;
    if (child && child->process && child->process->pid() == static_cast<pid_t>(*pid)) handle = child->process.get();
    kill_process_tree(host, name, static_cast<pid_t>(*pid), handle);
  } else {
    host.err(fmt::format("[zuvi-desktop] {} pid slot empty — nothing to kill\n", name));
  }
  child.reset();
}

}  // namespace

std::vector<pid_t> collect_process_tree(const std::vector<std::pair<pid_t, pid_t>>& pairs, pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& [pid, parent] : pairs) children[parent].push_back(pid);
  std::vector<pid_t> out;
  std::set<pid_t> seen;
  std::deque<pid_t> queue{root};
  while (!queue.empty()) {
    const pid_t pid = queue.front();
    queue.pop_front();
    if (!seen.insert(pid).second) continue;
    out.push_back(pid);
    if (auto it = children.find(pid); it != children.end()) queue.insert(queue.end(), it->second.begin(), it->second.end());
  }
  return out;
}

bool terminate_process(ServiceHost& host, const framework::ProcessInfo& seen) {
  auto pinned = framework::PinnedProcess::pin(seen);
  if (!pinned) {
    host.err(fmt::format("[zuvi-desktop] left pid={} alone: it is no longer the process seen ({})\n", seen.pid,
                         seen.name));
    return false;
  }
  if (!pinned->send_signal(SIGKILL)) return false;
  host.ending.add(pinned->pidfd());
  return true;
}

namespace {

// Kills `root` (signalled only through `handle`, held since the root was known to be ours) and
// its tree. While the root lives its number is its own, so the snapshot's parent links and
// process group name its tree and its orphans.
template <typename Handle>
void kill_tree(ServiceHost& host, std::string_view name, pid_t root, const Handle& handle, bool root_gone) {
  const auto snapshot = framework::list_processes();
  const auto never = protected_pids();
  const uid_t me = ::getuid();
  std::map<pid_t, const framework::ProcessInfo*> by_pid;
  for (const auto& entry : snapshot) by_pid[entry.pid] = &entry;

  // A root that has ended may have lent its number to a stranger: its descendants by parent
  // pid are then not ours, only its process group is.
  std::vector<pid_t> tree = root_gone ? std::vector<pid_t>{root} : collect_process_tree(pairs_of(snapshot), root);
  // Orphans were moved to another parent by the system but stay in the root's process group.
  auto in_group = [&](const framework::ProcessInfo& entry) {
    return entry.group_id == root && entry.uid == me && !never.contains(entry.pid);
  };
  for (const auto& entry : snapshot) {
    if (in_group(entry) && std::find(tree.begin(), tree.end(), entry.pid) == tree.end()) tree.push_back(entry.pid);
  }

  std::size_t terminated = 0;
  std::set<pid_t> signalled;
  for (pid_t pid : tree) {
    if (never.contains(pid)) continue;
    if (pid == root) {
      if (handle.send_signal(SIGKILL)) {
        host.ending.add(handle.pidfd());
        signalled.insert(pid);
        ++terminated;
      }
      continue;
    }
    const auto it = by_pid.find(pid);
    if (it == by_pid.end()) continue;  // gone before the snapshot
    if (it->second->uid != me) {
      // Another user's process below ours (a setuid helper, say) is theirs to end.
      host.err(fmt::format("[zuvi-desktop] left {} tree member pid={} alone: owned by uid {}\n", name, pid,
                           it->second->uid));
      continue;
    }
    if (terminate_process(host, *it->second)) {
      signalled.insert(pid);
      ++terminated;
    }
  }
  // Catch what the group forked after the snapshot; only while the group is known to be ours.
  if ((!root_gone || tree.size() > 1) && !never.contains(root)) {
    for (const auto& entry : framework::list_processes()) {
      if (in_group(entry) && !signalled.contains(entry.pid)) (void)terminate_process(host, entry);
    }
  }

  if (terminated > 0) {
    host.out(fmt::format("[zuvi-desktop] stopped {} pid={} (TerminateProcess tree of {})\n", name, root, tree.size()));
  } else {
    host.err(fmt::format("[zuvi-desktop] failed to stop {} pid={}: no tree member could be terminated (already exited?)\n",
                         name, root));
  }
}

}  // namespace

void kill_process_tree(ServiceHost& host, std::string_view name, pid_t root, const framework::ChildProcess* child) {
  if (child == nullptr || child->pid() != root) {
    // A bare number proves nothing: a process of our user may have taken it since.
    host.err(fmt::format("[zuvi-desktop] left {} pid={} alone: no handle holds that process\n", name, root));
    return;
  }
  kill_tree(host, name, root, *child, child->exited());
}

void kill_process_tree(ServiceHost& host, std::string_view name, const framework::PinnedProcess& root) {
  // Signal 0 through the pidfd: an ended root leaves nothing we can still call ours.
  if (!root.send_signal(0)) {
    host.err(fmt::format("[zuvi-desktop] left {} pid={} alone: the process judged ours has ended\n", name, root.pid()));
    return;
  }
  kill_tree(host, name, root.pid(), root, false);
}

void kill_daemon_by_pid(ServiceHost& host) {
  kill_by_pid_slot(host, state::kDaemonService, host.state->daemon_pid, host.state->daemon_child);
}

void kill_engine_by_pid(ServiceHost& host) {
  kill_by_pid_slot(host, state::kEngineService, host.state->engine_pid, host.state->engine_child);
}

void stop_child_slot(ServiceHost& host, std::string_view name,
                     framework::Guarded<std::optional<state::SidecarChild>>& slot) {
  std::optional<state::SidecarChild> child;
  auto taken = slot.with([&](std::optional<state::SidecarChild>& value) { child = std::exchange(value, std::nullopt); });
  if (!taken) {
    host.err(fmt::format("[zuvi-desktop] failed to lock {} child slot during cleanup\n", name));
    return;
  }
  if (!child || !child->process) {
    host.err(fmt::format("[zuvi-desktop] {} child slot empty — nothing to kill（slot 与进程脱节，须查谁提前清槽）\n", name));
    return;
  }
  kill_process_tree(host, name, child->process->pid(), child->process.get());
  child.reset();
}

void stop_local_services(ServiceHost& host) {
  host.state->quitting.exchange(true);
  host.notify_quitting();
  kill_daemon_by_pid(host);
  kill_engine_by_pid(host);
  stop_child_slot(host, state::kServerService, host.state->server_child);
  stop_child_slot(host, state::kAccountService, host.state->account_child);
  // A start-up still under way sees `quitting` at its next step and stops what it started; the
  // shell's state must outlive that step. Its waits wake on `quitting`, so this is short.
  if (!host.wait_for_startup(kStartupEndWait))
    host.err("[zuvi-desktop] the service start-up thread is still running after the stop\n");
}

void kill_stale_service_processes(ServiceHost& host) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "zuvi-daemon", "zuvi-engine", "zuvi-backend", "zuvi-server", "zuvi-account", "zuvi",
      "tovu-daemon", "tovu-engine", "tovu-backend", "tovu-server", "tovu-account", "tovu"};
  const auto snapshot = framework::list_processes();
  const auto pairs = pairs_of(snapshot);
  const auto roots = install_roots(host);
  const auto never = protected_pids();
  const uid_t me = ::getuid();
  std::map<pid_t, const framework::ProcessInfo*> by_pid;
  for (const auto& entry : snapshot) by_pid[entry.pid] = &entry;
  // Only our own user's processes running an executable of this installation qualify; a
  // process of the same name elsewhere on the machine is someone else's.
  auto ours = [&](pid_t pid) {
    auto it = by_pid.find(pid);
    return it != by_pid.end() && !never.contains(pid) && it->second->uid == me &&
           path_inside_roots(it->second->exe_path, roots);
  };

  std::vector<pid_t> kill_list;
  for (const auto& entry : snapshot) {
    const std::string lower = framework::ascii_lower(entry.name);
    if (std::find(kNames.begin(), kNames.end(), lower) == kNames.end() || !ours(entry.pid)) continue;
    for (pid_t pid : collect_process_tree(pairs, entry.pid)) {
      if (ours(pid) && std::find(kill_list.begin(), kill_list.end(), pid) == kill_list.end()) kill_list.push_back(pid);
    }
  }
  for (pid_t pid : kill_list) (void)terminate_process(host, *by_pid.at(pid));
}

}  // namespace zuvi::services

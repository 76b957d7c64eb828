#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/process/proc_snapshot.h"
#include "framework/process/unique_fd.h"

namespace zuvi::framework {

// A process that is not our child, held by a pidfd.
//
// `pin` opens the pidfd for a snapshot entry and then reads the process again: only when its
// start time and owner are still the ones the snapshot saw is the pidfd known to refer to that
// very process. From then on signals go through the pidfd, so they can never reach a process
// that was handed the same number later.
class PinnedProcess {
public:
  // None when the process has ended or its number now belongs to another process.
  static std::optional<PinnedProcess> pin(const ProcessInfo& seen);

  pid_t pid() const { return pid_; }
  // False when the process has ended already.
  bool send_signal(int signal) const;
  int pidfd() const { return pidfd_.get(); }

private:
  PinnedProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  pid_t pid_;
  UniqueFd pidfd_;
};

// Pidfds of processes that were sent a fatal signal, so that a caller can wait for them to be
// gone (for example before their executables are replaced). Safe to use from any thread.
class EndingProcesses {
public:
  // Keeps a duplicate of `pidfd`; processes that have ended already are forgotten on the way.
  void add(int pidfd);
  // Waits until every process added so far has ended, at most `limit` in all, and forgets
  // them. True when all of them ended.
  bool wait(std::chrono::milliseconds limit);

private:
  std::mutex mutex_;
  std::vector<UniqueFd> pidfds_;
};

// Waits until the process behind `pidfd` has ended, at most `limit`; true when it has.
bool wait_pidfd_exit(int pidfd, std::chrono::milliseconds limit);

int open_pidfd(pid_t pid);
bool send_pidfd_signal(int pidfd, int signal);

}  // namespace zuvi::framework

/*
 * Ties signals and exit waits to one particular process through pidfds instead of reusable pid
 * numbers. Pinning opens a pidfd, then compares the process with what was seen earlier. Processes
 * that are ending are collected under a mutex, and a later wait takes the whole collection and
 * polls it against one shared deadline.
 */
#include "framework/process/pinned_process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace zuvi::framework {

int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool send_pidfd_signal(int pidfd, int signal) {
  return pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

std::optional<PinnedProcess> PinnedProcess::pin(const ProcessInfo& seen) {
  if (seen.pid <= 0) return std::nullopt;
  UniqueFd pidfd(open_pidfd(seen.pid));
  if (!pidfd.valid()) return std::nullopt;
  // Read after opening: if the number was reused before the open, the start time differs now.
  const auto now = read_process(seen.pid);
  if (!now || now->start_time != seen.start_time || now->uid != seen.uid) return std::nullopt;
  return PinnedProcess(seen.pid, std::move(pidfd));
}

bool PinnedProcess::send_signal(int signal) const { return send_pidfd_signal(pidfd_.get(), signal); }

namespace {

bool has_ended(int pidfd) {
  pollfd fd{pidfd, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

}  // namespace

void EndingProcesses::add(int pidfd) {
  // Duplicated so the caller may close its own descriptor while this one is still waited on.
  UniqueFd copy(::fcntl(pidfd, F_DUPFD_CLOEXEC, 3));
  if (!copy.valid()) return;
  std::lock_guard lock(mutex_);
  // Ended processes are dropped on each add, which keeps the list from growing between waits.
  std::erase_if(pidfds_, [](const UniqueFd& fd) { return has_ended(fd.get()); });
  pidfds_.push_back(std::move(copy));
}

bool EndingProcesses::wait(std::chrono::milliseconds limit) {
  std::vector<UniqueFd> waiting;
  {
    std::lock_guard lock(mutex_);
    // Taking the list out lets the wait run without the mutex, so `add` is not held up.
    waiting.swap(pidfds_);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool all = true;
  for (const auto& fd : waiting) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With a 500 ms limit, a first exit after 300 ms leaves about 200 ms for the next; past the
    // deadline each remaining one is still checked once.
    if (!wait_pidfd_exit(fd.get(), std::max(left, std::chrono::milliseconds(0)))) all = false;
  }
  return all;
}

bool wait_pidfd_exit(int pidfd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pollfd fd{pidfd, POLLIN, 0};
    // Recomputed on every pass so an interrupted poll does not restart the limit; clamped at 0
    // because a negative timeout would block indefinitely.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace zuvi::framework

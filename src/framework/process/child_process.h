#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/process/process_events.h"
#include "framework/process/unique_fd.h"
#include "framework/result.h"

namespace zuvi::framework {

// What to start. The child gets `base_environment` (the shell's own environment when absent)
// with `added_environment` applied on top, in order; a later entry replaces an earlier one.
struct SpawnOptions {
  std::filesystem::path program;  // a path, or a bare name looked up on the PATH of the child's environment
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_dir;
  std::optional<std::vector<std::pair<std::string, std::string>>> base_environment;
  std::vector<std::pair<std::string, std::string>> added_environment;
  // The child is sent SIGKILL when the shell dies without stopping it (a crash, SIGKILL).
  bool end_with_parent = true;
};

class ChildProcess;

struct SpawnedChild {
  std::shared_ptr<ChildProcess> process;
  UniqueFd stdin_write;                   // dropping it closes the child's standard input
  std::shared_ptr<ProcessEvents> events;  // lines and the termination, in order
};

// A started child process.
//
// The child runs in its own session and process group (group id = its pid) with piped standard
// input, output and error and no other inherited descriptor; unless told otherwise it dies with
// the shell. A watcher thread turns its output
// into lines and reaps it through a pidfd, so its pid is never confused with a later process
// that reuses the number. Dropping the handle leaves the child running.
class ChildProcess {
public:
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  static Result<SpawnedChild> spawn(const SpawnOptions& options);

  pid_t pid() const { return pid_; }
  // True once the child has ended (reaped by the watcher, or its pidfd reports it gone).
  bool exited() const;
  // Sends `signal` to this very child through its pidfd; false when it has ended already.
  bool send_signal(int signal) const;
  // The pidfd this handle watches the child through (owned by the handle).
  int pidfd() const { return pidfd_.get(); }

private:
  friend struct ChildWatcher;
  ChildProcess(pid_t pid, UniqueFd pidfd, std::shared_ptr<std::atomic<bool>> reaped);

  pid_t pid_;
  UniqueFd pidfd_;
  std::shared_ptr<std::atomic<bool>> reaped_;
};

// The parent's own environment as name/value pairs, in `environ` order.
std::vector<std::pair<std::string, std::string>> current_environment();

// Ignores SIGPIPE for the whole process (writes to a closed pipe or socket then fail with
// EPIPE instead of ending the shell). Called by `spawn`; idempotent.
void ignore_sigpipe();

}  // namespace zuvi::framework

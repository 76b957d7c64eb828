#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuvi::framework {

// One process as /proc shows it at the moment of the snapshot.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent_pid = 0;
  pid_t group_id = 0;     // process group
  uid_t uid = 0;          // owner of /proc/<pid> (the effective user)
  // Clock ticks after boot at which the process started: with the pid, it names one process,
  // whereas a pid alone may be handed to a new process once the old one has ended.
  std::uint64_t start_time = 0;
  std::string name;       // file name of the executable, else the kernel's short name
  std::string exe_path;   // target of /proc/<pid>/exe; empty when it cannot be read
};

// Every process visible in /proc, in ascending pid order; empty when /proc cannot be listed.
std::vector<ProcessInfo> list_processes();

// One process, or none when it does not exist (or has become unreadable).
std::optional<ProcessInfo> read_process(pid_t pid);

// `pid`, its parent, its parent's parent ... up to pid 1, as far as /proc shows them.
std::vector<pid_t> ancestors_of(pid_t pid);

}  // namespace zuvi::framework

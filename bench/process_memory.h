#pragma once

#include <sys/types.h>

namespace zuvi::bench {

// Resident memory of one role in a WebKitGTK process tree, in KiB. PSS (proportional set size)
// shares each page among the processes mapping it, so shared libraries are not counted once per
// process; RSS counts every mapped page in full.
struct RoleMemory {
  long pss_kib = 0;
  long rss_kib = 0;
  int processes = 0;
};

// The program itself, its web processes and its network process (every descendant whose name
// says so, whatever sits between: a sandbox launcher, for instance). Other descendants, such as
// local services, are left out.
struct TreeMemory {
  RoleMemory shell;
  RoleMemory web;
  RoleMemory network;
};

// Reads /proc/<pid>/smaps_rollup of `root` and its descendants.
TreeMemory tree_memory(pid_t root);

// Copies /proc/<pid>/smaps of every web process under `root` to `<dir>/<tag>-web-<pid>.smaps`,
// so where a figure's memory sits can be compared mapping by mapping afterwards.
void save_web_smaps(pid_t root, const char* dir, const char* tag);

}  // namespace zuvi::bench

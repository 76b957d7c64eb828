#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/process/pinned_process.h"
#include "services/service_host.h"

namespace zuvi::services {

// One process listening on a port, as /proc shows it.
struct PortHolder {
  pid_t pid = 0;
  uid_t uid = 0;
  std::string exe_path;  // empty when it cannot be read
  // Held by a pidfd from the moment it was read (pid, start time and owner confirmed), so a
  // later kill reaches this very process and never one that took its number since. Null when
  // it could not be pinned: such a holder is never killed.
  std::shared_ptr<const framework::PinnedProcess> pinned;
};

// What listens on one port.
struct PortOccupant {
  std::vector<std::uint32_t> pids;        // listening processes, the shell excluded
  std::vector<std::string> image_paths;   // their executables as far as readable, in pid order
  std::vector<PortHolder> holders;        // per-pid facts for the ownership test
  std::optional<std::string> service_marker;  // "service" of the /health JSON body
  bool listening = false;
  bool healthy = false;
};

enum class VerdictKind { Free, OwnLeftover, Foreign, Undetermined };

struct OccupantVerdict {
  VerdictKind kind = VerdictKind::Free;
  std::string detail;
  // For OwnLeftover: the pids shown to be this installation's (our user, an executable under
  // the install roots), and those of them held since they were judged. Only held ones are
  // ever killed, through their pidfds.
  std::vector<std::uint32_t> own_pids;
  std::vector<std::shared_ptr<const framework::PinnedProcess>> own_processes;
};

inline constexpr std::string_view kDiagnosticIdentifier = "com.tovu.desktop.diagnosticunsigned";

// Probes the port (health probe with `probe_timeout_ms`) and, when something listens, finds
// the listening processes through /proc.
PortOccupant detect_port_occupant(std::uint16_t port, std::uint64_t probe_timeout_ms);

// Judges the holder. A "zuvi-" marker or an executable under the roots makes it a leftover
// only together with a listening process of our user whose executable lies under the roots.
OccupantVerdict describe_port_occupant(const PortOccupant& occupant, const std::vector<std::string>& roots,
                                       std::string_view identifier, uid_t own_uid);

// The distinct image paths sorted and joined with "、"; else "pid a,b"; else "未知进程".
std::string summarize_occupant_processes(const std::vector<std::string>& paths, const std::vector<std::uint32_t>& pids);

}  // namespace zuvi::services

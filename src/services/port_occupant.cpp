/*
 * Finds out who is listening on a local port and judges whether that holder may be killed.
 * Detection collects the evidence: the health reply, the service marker in it, and the processes
 * holding the listening sockets. The judgement works on that evidence alone, without touching the
 * system, and hands out pinned processes only with the verdict that they are leftovers of this
 * installation.
 */
#include "services/port_occupant.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/process/proc_net.h"
#include "framework/process/proc_snapshot.h"
#include "services/health_probe.h"
#include "services/install_roots.h"

namespace zuvi::services {
namespace {

std::string join_pids(const std::vector<std::uint32_t>& pids) {
  std::string out;
  for (auto pid : pids) {
    if (!out.empty()) out += ',';
    out += std::to_string(pid);
  }
  return out;
}

// All three conditions are needed. A process that could not be read has an empty path and so is
// not counted as ours.
bool holder_is_own(const PortHolder& holder, const std::vector<std::string>& roots, uid_t own_uid) {
  return holder.uid == own_uid && !holder.exe_path.empty() && path_inside_roots(holder.exe_path, roots);
}

}  // namespace

PortOccupant detect_port_occupant(std::uint16_t port, std::uint64_t probe_timeout_ms) {
  PortOccupant occupant;
  const auto probe = probe_health(port, probe_timeout_ms);
  // Without a connection the process lookup is skipped and the occupant goes back as not
  // listening.
  if (!probe.connected) return occupant;
  occupant.listening = true;
  occupant.healthy = probe.status_200;
  // The marker is read only from a 200 answer; a body of another status is ignored.
  if (probe.status_200 && probe.body) {
    try {
      const auto body = nlohmann::json::parse(*probe.body);
      if (body.is_object() && body.contains("service") && body["service"].is_string()) {
        occupant.service_marker = body["service"].get<std::string>();
      }
    } catch (...) {
      // not JSON: no marker
    }
  }
  const auto inodes = framework::listening_socket_inodes(port);
  for (pid_t pid : framework::pids_holding_sockets(inodes, ::getpid())) {
    PortHolder holder{pid, 0, {}};
    if (auto info = framework::read_process(pid)) {
      holder.uid = info->uid;
      holder.exe_path = info->exe_path;
      // A holder that cannot be pinned stays in the list. It can still support the verdict, but it
      // adds nothing to the processes to kill.
      if (auto pinned = framework::PinnedProcess::pin(*info))
        holder.pinned = std::make_shared<const framework::PinnedProcess>(std::move(*pinned));
    } else {
      holder.uid = static_cast<uid_t>(-1);
    }
    occupant.pids.push_back(static_cast<std::uint32_t>(pid));
    // Paths are added only when known, so this list can be shorter than the pids; the stricter
    // check in describe_port_occupant relies on that difference.
    if (!holder.exe_path.empty()) occupant.image_paths.push_back(holder.exe_path);
    occupant.holders.push_back(std::move(holder));
  }
  return occupant;
}

// Sorting brings equal paths together for unique: "/b", "/a", "/b" give "/a、/b". Pids are named
// only when no path is known.
std::string summarize_occupant_processes(const std::vector<std::string>& paths, const std::vector<std::uint32_t>& pids) {
  if (!paths.empty()) {
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string out;
    for (const auto& path : sorted) {
      if (!out.empty()) out += "、";
      out += path;
    }
    return out;
  }
  if (!pids.empty()) return "pid " + join_pids(pids);
  return "未知进程";
}

OccupantVerdict describe_port_occupant(const PortOccupant& occupant, const std::vector<std::string>& roots,
                                       std::string_view identifier, uid_t own_uid) {
  static constexpr std::string_view kNoEvidence =
      "诊断壳未取得全部占用进程属于本安装目录/数据根的路径证据，保留进程并回退选口";
  OccupantVerdict verdict;
  if (!occupant.listening) return verdict;
  // Collected before the verdict is known, because the marker branch needs to see whether any
  // holder is ours.
  for (const auto& holder : occupant.holders) {
    if (!holder_is_own(holder, roots, own_uid)) continue;
    verdict.own_pids.push_back(static_cast<std::uint32_t>(holder.pid));
    if (holder.pinned) verdict.own_processes.push_back(holder.pinned);
  }
  const std::string summary = summarize_occupant_processes(occupant.image_paths, occupant.pids);

  if (occupant.service_marker) {
    const std::string& marker = *occupant.service_marker;
    if (marker.starts_with("zuvi-")) {
      // The marker is only a claim: without a process proven ours nothing is killed.
      if (verdict.own_pids.empty()) {
        verdict.kind = VerdictKind::Foreign;
        verdict.detail = std::string(kNoEvidence);
      } else {
        verdict.kind = VerdictKind::OwnLeftover;
        verdict.detail = fmt::format("/health service 标记 = {}", marker);
      }
    } else {
      // A marker outranks the paths: with a foreign one the port counts as foreign even if a
      // holder runs from our folders.
      verdict.kind = VerdictKind::Foreign;
      verdict.detail = fmt::format("HTTP 200 但 service 标记非 zuvi 体系：{}", marker);
    }
  } else if (!occupant.image_paths.empty()) {
    // One holder of ours is enough for this branch. The detail lists every pid, but only our own
    // processes are handed out for killing.
    const PortHolder* own = nullptr;
    for (const auto& holder : occupant.holders) {
      if (holder_is_own(holder, roots, own_uid)) {
        own = &holder;
        break;
      }
    }
    if (own != nullptr) {
      verdict.kind = VerdictKind::OwnLeftover;
      verdict.detail = fmt::format("占用进程镜像属 zuvi 体系路径：{}（pid {}）", own->exe_path, join_pids(occupant.pids));
    } else {
      verdict.kind = VerdictKind::Foreign;
      verdict.detail = fmt::format("占用进程 {} 不属 zuvi 体系路径", summary);
    }
  } else if (occupant.healthy) {
    verdict.kind = VerdictKind::Foreign;
    verdict.detail = "HTTP 200 但无 service 标记，且无法定位占用进程";
  } else {
    verdict.kind = VerdictKind::Undetermined;
    verdict.detail = fmt::format("端口被占（{}）但无法定位占用进程", summary);
  }

  // Under this identifier every holder must be shown to lie inside the roots. Two pids with one
  // known path fail the size comparison and make the verdict Foreign. The check can only withdraw
  // a verdict, never grant OwnLeftover.
  if (identifier == kDiagnosticIdentifier) {
    const bool full_evidence =
        !roots.empty() && !occupant.pids.empty() &&
        std::none_of(occupant.pids.begin(), occupant.pids.end(), [](auto pid) { return pid == 0; }) &&
        occupant.image_paths.size() == occupant.pids.size() &&
        std::all_of(occupant.image_paths.begin(), occupant.image_paths.end(),
                    [&](const std::string& path) { return path_inside_roots(path, roots); });
    if (!full_evidence) {
      verdict.kind = VerdictKind::Foreign;
      verdict.detail = std::string(kNoEvidence);
    }
  }
  // Keeps the rule that the own lists are filled only for OwnLeftover, so a caller looping over
  // them finds nothing to kill otherwise.
  if (verdict.kind != VerdictKind::OwnLeftover) {
    verdict.own_pids.clear();
    verdict.own_processes.clear();
  }
  return verdict;
}

}  // namespace zuvi::services

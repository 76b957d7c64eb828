/*
 * Picks the port a service will listen on and recovers the port it used before. The preferred port
 * is probed and its holder judged; a leftover of this installation is killed and the port awaited,
 * while for any other holder the fallback range is scanned with the same judgement. The previous
 * port comes from the state or, failing that, from the services file, and serves only to order
 * that scan. Decisions go to the console and the runtime events, and the summary of the preferred
 * port's holder travels along into the result or the error.
 */
#include "services/port_choice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/ascii_text.h"
#include "framework/process/unique_fd.h"
#include "services/health_probe.h"
#include "services/install_roots.h"
#include "services/port_occupant.h"
#include "services/process_tree.h"
#include "services/service_status.h"

namespace zuvi::services {
namespace {

std::uint64_t occupant_timeout(const ServiceHost& host) {
  return static_cast<std::uint64_t>(host.timings.occupant_probe_timeout.count());
}

// Whether a service could listen on `port` now. The services bind with SO_REUSEADDR, so a port
// whose last connections linger in TIME_WAIT is free for them and must count as free here too;
// a socket still listening on it keeps the bind failing.
bool bind_test(std::uint16_t port) {
  framework::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  const int one = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Both steps must succeed, since a service has to listen and not just hold the address. The
  // descriptor closes on return, which leaves the port to the service.
  return ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd.get(), 128) == 0;
}

// Kills what was judged ours, through the pidfds held since the judgement: a holder that ended
// meanwhile is left alone, whoever uses its number now.
void kill_own(ServiceHost& host, std::string_view service, const OccupantVerdict& verdict) {
  for (const auto& process : verdict.own_processes) kill_process_tree(host, service, *process);
}

// A missing home folder, an unreadable file and malformed JSON all give none, so callers treat
// them alike as "no previous port".
std::optional<nlohmann::json> read_services_file(ServiceHost& host) {
  auto home = host.home_dir ? host.home_dir() : std::nullopt;
  if (!home) return std::nullopt;
  std::ifstream file(*home / "runtime" / "desktop-services.json");
  if (!file) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  try {
    return nlohmann::json::parse(text);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// Tests before looking at the deadline, so there is at least one test and one more after the last
// pause. With a wait of 1000 ms and a pause of 300 ms, quick tests run at about 0, 300, 600, 900
// and 1200 ms.
bool wait_port_released(ServiceHost& host, std::uint16_t port) {
  const auto deadline = host.clock->steady_now() + host.timings.release_wait;
  for (;;) {
    if (!port_accepts(port)) return true;
    if (host.clock->steady_now() >= deadline) return false;
    std::this_thread::sleep_for(host.timings.release_pause);
  }
}

std::expected<PortChoice, std::string> choose_service_port(ServiceHost& host, const PortPlan& plan,
                                                           std::optional<std::uint16_t> previous) {
  const auto occupant = detect_port_occupant(plan.preferred, occupant_timeout(host));
  const auto roots = install_roots(host);
  const auto verdict = describe_port_occupant(occupant, roots, host.identifier, ::getuid());
  // Taken before anything is killed, while the holders can still be named.
  const std::string summary = summarize_occupant_processes(occupant.image_paths, occupant.pids);
  switch (verdict.kind) {
    case VerdictKind::Free:
      return PortChoice{plan.preferred, std::nullopt};
    case VerdictKind::OwnLeftover: {
      const std::string message =
          fmt::format("{} 端口 {} 被自家进程占用（{}）——杀旧拉新", plan.service, plan.preferred, verdict.detail);
      host.out(fmt::format("[zuvi-desktop] {}\n", message));
      push_runtime_event(host, plan.service, "warn", message);
      kill_own(host, plan.service, verdict);
      // When the port still accepts connections after the wait, control leaves the switch and the
      // fallback scan takes over.
      if (wait_port_released(host, plan.preferred)) {
        push_runtime_event(host, plan.service, "info",
                           fmt::format("{} 端口 {} 已释放，拉起新实例", plan.service, plan.preferred));
        return PortChoice{plan.preferred, std::nullopt};
      }
      break;
    }
    // Both verdicts leave the holder running; they differ only in how much is known about it.
    case VerdictKind::Foreign:
    case VerdictKind::Undetermined: {
      const std::string message = fmt::format("{} 端口 {} 被外部/不可判定占用者占据：{}（{}）——不杀外部进程",
                                              plan.service, plan.preferred, verdict.detail, summary);
      host.out(fmt::format("[zuvi-desktop] {}\n", message));
      push_runtime_event(host, plan.service, "warn", message);
      break;
    }
  }
  return scan_fallback_ports(host, plan, previous, summary);
}

std::expected<PortChoice, std::string> scan_fallback_ports(ServiceHost& host, const PortPlan& plan,
                                                           std::optional<std::uint16_t> previous,
                                                           const std::string& preferred_summary) {
  const auto roots = install_roots(host);
  std::vector<std::uint16_t> candidates;
  // A previous port outside the range is ignored. For the daemon, 23481 gives the order 23481,
  // 23479, 23480, 23482 and so on up to 23488.
  if (previous && *previous != plan.preferred && *previous >= plan.first_fallback && *previous <= plan.last_fallback) {
    candidates.push_back(*previous);
  }
  // The counter is wider than a port: a 16-bit one would wrap after 65535, and with that as the
  // last fallback the loop would not end.
  for (unsigned port = plan.first_fallback; port <= plan.last_fallback; ++port) {
    if (!previous || port != *previous) candidates.push_back(static_cast<std::uint16_t>(port));
  }
  for (const std::uint16_t candidate : candidates) {
    const auto occupant = detect_port_occupant(candidate, occupant_timeout(host));
    const auto verdict = describe_port_occupant(occupant, roots, host.identifier, ::getuid());
    // A port held by others is passed over without an event, as the next candidate may do.
    if (verdict.kind == VerdictKind::Foreign || verdict.kind == VerdictKind::Undetermined) continue;
    if (verdict.kind == VerdictKind::OwnLeftover) {
      const std::string message =
          fmt::format("{} 回退口 {} 被自家孤儿占用（{}）——杀旧拉新", plan.service, candidate, verdict.detail);
      host.out(fmt::format("[zuvi-desktop] {}\n", message));
      push_runtime_event(host, plan.service, "warn", message);
      kill_own(host, plan.service, verdict);
      if (wait_port_released(host, candidate)) return PortChoice{candidate, preferred_summary};
      // A leftover that does not let go in time costs only this candidate, not the scan.
      continue;
    }
    // The verdict Free says only that the probe got no connection, so the port is also bound for
    // real before it is promised.
    if (!bind_test(candidate)) continue;
    const std::string message = fmt::format("{} 回退到端口 {}（{} 被 {} 占用）", plan.service, candidate, plan.preferred,
                                            preferred_summary);
    host.out(fmt::format("[zuvi-desktop] {}\n", message));
    push_runtime_event(host, plan.service, "warn", message);
    return PortChoice{candidate, preferred_summary};
  }
  return std::unexpected(fmt::format("{} 被外部进程（{}）占用且回退区间 {}-{} 全部不可用", plan.preferred,
                                     preferred_summary, plan.first_fallback, plan.last_fallback));
}

std::optional<std::uint16_t> previous_daemon_port(ServiceHost& host) {
  auto slot = host.state->daemon_port.get();
  // The outer optional tells whether the slot could be read, the inner one whether a port is
  // recorded in it.
  if (slot && slot->has_value()) return **slot;
  auto file = read_services_file(host);
  if (!file || !file->is_object() || !file->contains("port")) return std::nullopt;
  const auto& port = (*file)["port"];
  if (port.is_number_unsigned() || (port.is_number_integer() && port.get<std::int64_t>() >= 0)) {
    const auto value = port.get<std::int64_t>();
    // Checked before narrowing, because the cast keeps only the low 16 bits: 89015 would turn into
    // 23479.
    if (value < 65536) return static_cast<std::uint16_t>(value);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> port_of_engine_url(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(scheme + 3);
  if (const auto again = rest.find("://"); again != std::string_view::npos) rest = rest.substr(0, again);
  // Without a slash find returns npos, and substr then keeps the whole rest.
  rest = rest.substr(0, rest.find('/'));
  if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) rest = rest.substr(colon + 1);
  return framework::parse_port(rest);
}

std::optional<std::uint16_t> previous_engine_port(ServiceHost& host) {
  auto slot = host.state->engine_port.get();
  if (slot && slot->has_value()) return **slot;
  auto file = read_services_file(host);
  if (!file || !file->is_object() || !file->contains("engineUrl") || !(*file)["engineUrl"].is_string()) {
    return std::nullopt;
  }
  // The temporary string lives until the call has returned, so the view passed in stays valid.
  return port_of_engine_url((*file)["engineUrl"].get<std::string>());
}

}  // namespace zuvi::services

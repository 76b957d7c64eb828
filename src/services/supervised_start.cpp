/*
 * Runs the start and restart that supervised services share, with the differing steps supplied by
 * `SupervisedService`. `start_supervised` takes the in-flight flag and passes to `start_locked`,
 * which prepares, spawns, records the child, publishes a new instance number and then starts the
 * readiness watch and output runner. Those two carry the instance number, which ties their work to
 * this particular child. Failures travel back as text.
 */
#include "services/supervised_start.h"

#include <fmt/format.h>

#include "services/health_probe.h"
#include "services/service_spawn.h"
#include "services/service_status.h"

namespace zuvi::services {
namespace {

// Releases the start-in-flight flag on every way out.
struct FlagRelease {
  std::atomic<bool>& flag;
  // Runs on early returns and exceptions as well; a flag left set would turn away later starts as
  // duplicates.
  ~FlagRelease() { flag.store(false); }
};

std::expected<void, std::string> start_locked(ServiceHost& host, const SupervisedService& service) {
  auto& state = *host.state;
  mark_service_starting(host, service.name);
  auto prepared = service.prepare(host);
  if (!prepared) return std::unexpected(prepared.error());

  auto spawned = spawn_service(host, service.name, prepared->work_dir, prepared->env);
  if (!spawned) return std::unexpected(spawned.error().message);
  const auto pid = static_cast<std::uint32_t>(spawned->process->pid());
  // Taken now because the child's handle and stdin move into the slot below, while the output
  // runner needs the events at the end.
  auto events = spawned->events;
  // The handle and pid are recorded before the new instance number is published, so whoever
  // sees the new instance can also stop it.
  store_child(state.*service.slots.child, to_sidecar(*spawned));
  (void)(state.*service.slots.pid).set(pid);
  // A stop that began while this start was spawning has already emptied the slots it saw: the
  // child just recorded would outlive the shell, so it is stopped here instead.
  if (state.quitting.load()) {
    service.kill_by_pid(host);
    return {};
  }
  // `fetch_add` returns the old value, so 4 in the slot publishes 5 and this start uses 5. The
  // early return above leaves the number unchanged and starts no watcher.
  const std::uint64_t instance = (state.*service.slots.instance).fetch_add(1) + 1;
  mark_service_running(host, service.name, pid);
  // The callback, instance and port are captured by value, since `service` and `prepared` may be
  // gone by the time the task runs.
  run_on_blocking_pool(host, [watch = service.watch_readiness, instance, port = prepared->port](ServiceHost& h) {
    watch(h, instance, port);
  });
  start_output_runner(host, std::move(events), service.runner, instance, verbose_logs_enabled(host));
  return {};
}

}  // namespace

std::expected<std::uint16_t, std::string> take_service_port(ServiceHost& host, const PortPlan& plan,
                                                           std::optional<std::uint16_t> previous,
                                                           state::Guarded<std::optional<std::uint16_t>>& slot) {
  // Needs a name that begins with "zuvi-": "zuvi-engine" gives "engine", which then forms the
  // event names.
  const std::string_view kind = plan.service.substr(std::string_view("zuvi-").size());  // "daemon", "engine"
  const auto choice = choose_service_port(host, plan, previous);
  if (!choice) {
    // The status is set before the fatal event is sent, so a window that asks for the status on
    // that event finds the error.
    mark_service_error(host, plan.service, choice.error());
    emit_service_fatal(host, plan.service, fmt::format("zuvi://{}-fatal", kind), choice.error());
    return std::unexpected(choice.error());
  }
  (void)slot.set(choice->port);
  // An occupant is present when the choice fell back; the slot already holds the new port when the
  // event goes out.
  if (choice->occupant) {
    host.send(fmt::format("zuvi://{}-port-fallback", kind), port_fallback_payload(choice->port, *choice->occupant));
  }
  return choice->port;
}

std::expected<void, std::string> start_supervised(ServiceHost& host, const SupervisedService& service) {
  auto& state = *host.state;
  // A cheap early exit. Quitting can still begin after it, which is why `start_locked` tests again
  // once the child is recorded.
  if (state.quitting.load()) {
    host.out(fmt::format("[zuvi-desktop] {} skipped — local services are stopping\n", service.start_name));
    return {};
  }
  bool expected = false;
  // Test and set happen in one atomic step, so of two simultaneous triggers one wins and the other
  // returns.
  if (!(state.*service.slots.start_in_flight).compare_exchange_strong(expected, true)) {
    host.out(fmt::format("[zuvi-desktop] {} already in flight — skip duplicate trigger\n", service.start_name));
    return {};
  }
  // Created after the flag was won; a duplicate that returned above must not clear the winner's
  // flag.
  FlagRelease release{state.*service.slots.start_in_flight};
  return start_locked(host, service);
}

std::expected<nlohmann::ordered_json, std::string> restart_supervised(ServiceHost& host,
                                                                     const SupervisedService& service) {
  auto& state = *host.state;
  (void)(state.*service.slots.crash_history).set({});
  // The slot's lock is released before the kill. If the slot cannot be read, `held` is empty and
  // the restart takes the start path.
  auto held = (state.*service.slots.child).with([](std::optional<state::SidecarChild>& value) { return value.has_value(); });
  if (held && *held) {
    service.kill_by_pid(host);
    return nlohmann::ordered_json(nullptr);
  }
  if (auto started = start_supervised(host, service); !started) return std::unexpected(started.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace zuvi::services

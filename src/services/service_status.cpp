/*
 * Keeps the status slots and the recent-event list of the services up to date, and turns them into
 * snapshots and JSON for readers. A status change goes through `write_slot`, which stamps the time
 * under the slot's lock, and is then followed by an event under the list's own lock. The two locks
 * are taken one after the other, so a reader can see the new status before its event. The fatal
 * report reads both stores back to add a cause to its message.
 */
#include "services/service_status.h"

#include <array>

#include <fmt/format.h>

#include "services/option_display.h"
#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

// Runs `edit` on the named slot under its lock, so `edit` should stay short and must not touch the
// same slot again. An unknown name makes this a no-op, yet the callers still record their event.
template <typename Edit>
void write_slot(ServiceHost& host, std::string_view name, Edit edit) {
  if (auto* slot = state::status_slot_for(*host.state, name)) {
    // The clock is read before the lock is taken, which keeps the host's clock call out of the
    // locked section.
    const std::uint64_t now = host.now_ms();
    (void)slot->with([&](state::ServiceStatusSlot& value) {
      edit(value);
      // Set after `edit`, so the stamp holds whatever the edit wrote.
      value.updated_at = now;
    });
  }
}

}  // namespace

void push_runtime_event(ServiceHost& host, std::string_view service, std::string_view level,
                        std::string_view message) {
  // The strings are built before locking; inside the lock the finished event is just moved in.
  state::DesktopRuntimeEvent event{host.now_ms(), std::string(service), std::string(level), std::string(message)};
  (void)host.state->recent_events.with([&](std::vector<state::DesktopRuntimeEvent>& events) {
    events.push_back(std::move(event));
    // The oldest events sit at the front. With a limit of 80, adding event 81 erases one entry; a
    // longer list would be cut back to 80 in the same step.
    if (events.size() > state::kMaxRecentEvents) {
      events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(state::kMaxRecentEvents));
    }
  });
}

// Clears the error, exit code and signal of the previous run, so they are not read as belonging to
// the new one. The old `pid` stays until `mark_service_running` replaces it.
void mark_service_starting(ServiceHost& host, std::string_view name) {
  write_slot(host, name, [](state::ServiceStatusSlot& slot) {
    slot.status = "starting";
    slot.last_error.reset();
    slot.exit_code.reset();
    slot.signal.reset();
  });
  push_runtime_event(host, name, "info", "starting");
}

// The exit code and signal are not touched here; `mark_service_starting`, called earlier in a
// start, has already cleared them.
void mark_service_running(ServiceHost& host, std::string_view name, std::uint32_t pid) {
  write_slot(host, name, [&](state::ServiceStatusSlot& slot) {
    slot.status = "running";
    slot.pid = pid;
    slot.last_error.reset();
  });
  push_runtime_event(host, name, "info", fmt::format("running pid={}", pid));
}

// The reason goes to `last_message` and not `last_error`, because a skipped service has not
// failed.
void mark_service_skipped(ServiceHost& host, std::string_view name, std::string_view reason) {
  write_slot(host, name, [&](state::ServiceStatusSlot& slot) {
    slot.status = "skipped";
    slot.last_message = std::string(reason);
    slot.last_error.reset();
  });
  push_runtime_event(host, name, "info", reason);
}

// Changes the status and error text alone, so a pid or exit code already in the slot can still be
// read next to the error.
void mark_service_error(ServiceHost& host, std::string_view name, std::string_view message) {
  write_slot(host, name, [&](state::ServiceStatusSlot& slot) {
    slot.status = "error";
    slot.last_error = std::string(message);
  });
  push_runtime_event(host, name, "error", message);
}

// Either value may be empty, and an empty one overwrites what the slot held. `last_error`
// survives, so `emit_service_fatal` can still report it after the exit.
void mark_service_exited(ServiceHost& host, std::string_view name, std::optional<std::int32_t> exit_code,
                         std::optional<std::int32_t> signal) {
  write_slot(host, name, [&](state::ServiceStatusSlot& slot) {
    slot.status = "exited";
    slot.exit_code = exit_code;
    slot.signal = signal;
  });
  push_runtime_event(host, name, "warn",
                     fmt::format("terminated code={} signal={}", some_or_none(exit_code), some_or_none(signal)));
}

void record_service_step_failure(ServiceHost& host, std::string_view name, std::string_view step,
                                 std::string_view error) {
  // The same text serves the slot, the event and the console. Step "spawn" with error "no such
  // file" gives "spawn failed: no such file".
  const std::string text = fmt::format("{} failed: {}", step, error);
  mark_service_error(host, name, text);
  host.err(fmt::format("[zuvi-desktop] {} {}\n", name, text));
}

state::DesktopServiceStatus service_status_snapshot(state::DesktopRuntimeState& state, std::string_view name,
                                                    std::string_view label, bool required, bool local) {
  state::DesktopServiceStatus out;
  out.name = std::string(name);
  out.label = std::string(label);
  out.required = required;
  out.local = local;
  if (auto* slot = state::status_slot_for(state, name)) {
    // `get` yields a copy, so no lock is held while the caller uses the result. With no slot or no
    // copy, `out.slot` keeps its default values.
    if (auto copy = slot->get()) out.slot = std::move(*copy);
  }
  return out;
}

// Each slot is read separately, so the entries may come from slightly different moments.
std::vector<state::DesktopServiceStatus> service_status_list(state::DesktopRuntimeState& state, bool development) {
  return {
      service_status_snapshot(state, state::kAccountService, "Account", development, development),
      service_status_snapshot(state, state::kServerService, "Server", development, development),
      service_status_snapshot(state, state::kMarketplaceService, "Marketplace", false, false),
      service_status_snapshot(state, state::kEngineService, "AI Engine", true, true),
      service_status_snapshot(state, state::kDaemonService, "Plugin Daemon", true, true),
  };
}

nlohmann::ordered_json service_status_list_json(state::DesktopRuntimeState& state, bool development) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& status : service_status_list(state, development)) out.push_back(state::to_json(status));
  return out;
}

// Builds the final text in two steps: search the events for an access problem, then fall back to
// the slot. The event lock is released before the slot is read and before anything is sent.
// Message "start failed" with detail "open: Permission denied" is sent as "start failed: open:
// Permission denied".
void emit_service_fatal(ServiceHost& host, std::string_view service, const std::string& event_name,
                        std::string_view message) {
  static constexpr std::array<std::string_view, 8> kMarkers = {
      "EACCES", "EPERM", "ACL", "ACE", "Access denied", "access denied", "Permission denied", "permission denied"};
  std::optional<std::string> detail;
  (void)host.state->recent_events.with([&](std::vector<state::DesktopRuntimeEvent>& events) {
    // Walks from newest to oldest and stops at the first match. Events of earlier starts count
    // too, as the list is not cleared by a new start.
    for (auto it = events.rbegin(); it != events.rend() && !detail; ++it) {
      if (it->service != service) continue;
      for (auto marker : kMarkers) {
        // A case-sensitive substring test, so each spelling to be found needs its own entry in
        // `kMarkers`.
        if (it->message.find(marker) != std::string::npos) {
          detail = it->message;
          break;
        }
      }
    }
  });
  if (!detail) {
    if (auto* slot = state::status_slot_for(*host.state, service)) {
      if (auto copy = slot->get()) detail = copy->last_error;
    }
  }
  std::string text(message);
  // A blank detail adds nothing, and one equal to the message would print it twice. The latter
  // happens when the caller has just stored the message with `mark_service_error`, as
  // `take_service_port` does.
  if (detail && !state::trim_unicode_whitespace(*detail).empty() && *detail != message) text = fmt::format("{}: {}", message, *detail);
  host.send(event_name, service_fatal_payload(text));
}

nlohmann::ordered_json port_payload(std::uint16_t port) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["port"] = port;
  return out;
}

nlohmann::ordered_json port_fallback_payload(std::uint16_t port, std::string_view occupant) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["port"] = port;
  out["occupant"] = std::string(occupant);
  return out;
}

nlohmann::ordered_json service_fatal_payload(std::string_view message) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["message"] = std::string(message);
  return out;
}

}  // namespace zuvi::services

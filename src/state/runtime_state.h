#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/guarded.h"
#include "state/runtime_event.h"
#include "state/service_status.h"
#include "state/sidecar_child.h"
#include "state/update_state.h"

namespace zuvi::state {

template <typename T>
using Guarded = framework::Guarded<T>;

// The one mutable object that commands, hooks, tasks and threads of the shell share. It is
// registered once in its default form (everything empty, zero or false) before the application
// is built and never replaced.
//
// Rules of use: lock one group, copy in or out (or make one small edit), unlock; never hold two
// groups at once. Child handles and the update task leave their slots by being taken. A
// poisoned group never ends the process: each user has its own fallback.
struct DesktopRuntimeState {
  // Name of the selected environment profile, cached once by the setup hook.
  Guarded<std::optional<std::string>> environment_name;
  // "http://127.0.0.1:{port}" from the daemon's start, later the URL of its ready line.
  Guarded<std::optional<std::string>> daemon_url;
  // Termination times (milliseconds since the Unix epoch) inside the crash-loop window.
  Guarded<std::vector<std::uint64_t>> engine_crash_history;
  Guarded<std::vector<std::uint64_t>> daemon_crash_history;
  // Oldest first, at most kMaxRecentEvents entries.
  Guarded<std::vector<DesktopRuntimeEvent>> recent_events;
  Guarded<DesktopUpdateState> update_slot;

  Guarded<std::optional<SidecarChild>> account_child;
  Guarded<std::optional<SidecarChild>> server_child;
  Guarded<std::optional<SidecarChild>> engine_child;
  Guarded<std::optional<SidecarChild>> daemon_child;

  Guarded<ServiceStatusSlot> account_status;
  Guarded<ServiceStatusSlot> server_status;
  Guarded<ServiceStatusSlot> marketplace_status;
  Guarded<ServiceStatusSlot> engine_status;
  Guarded<ServiceStatusSlot> daemon_status;

  Guarded<std::optional<std::uint32_t>> daemon_pid;
  Guarded<std::optional<std::uint32_t>> engine_pid;
  Guarded<std::optional<std::uint16_t>> daemon_port;
  Guarded<std::optional<std::uint16_t>> engine_port;

  // Raised by every engine start; older engine tasks stop once it no longer equals their token.
  std::atomic<std::uint64_t> engine_instance{0};
  // The same for the daemon: a late termination of a replaced daemon must not touch the slots
  // of the one that replaced it.
  std::atomic<std::uint64_t> daemon_instance{0};
  // Single-start guards (compare-and-exchange false -> true on entry, back at every end).
  std::atomic<bool> engine_start_in_flight{false};
  std::atomic<bool> daemon_start_in_flight{false};
  // One-way switch set when the services are stopped; ends every loop and automatic restart.
  std::atomic<bool> quitting{false};
};

// The status slot of one of the five service names (exact text), or nullptr for any other.
Guarded<ServiceStatusSlot>* status_slot_for(DesktopRuntimeState& state, std::string_view name);

// The engine's preferred port, used whenever the engine-port slot has nothing to say.
inline constexpr std::uint16_t kDefaultEnginePort = 5231;

// The port the engine runs on as everybody reads it back: the engine-port slot, or 5231 when it
// is empty or poisoned. Never fails.
std::uint16_t current_engine_port(const DesktopRuntimeState& state);

// The extra browser arguments composed at start-up for window "main" (none when the
// configuration has no such window). Registered once after DesktopRuntimeState, never changed,
// read without a lock.
struct ShellBrowserArguments {
  std::optional<std::string> value;
};

}  // namespace zuvi::state

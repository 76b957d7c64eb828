#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/task_runtime.h"

namespace zuvi::state {

// A completed, signature-checked download waiting to be installed. The update subsystem adds
// the release description its installer takes back.
struct PendingUpdateInstall {
  std::string version;
  std::vector<std::uint8_t> bytes;
};

// Everything the update commands remember between calls (the update slot of the shared state).
struct DesktopUpdateState {
  std::string status;  // empty until the first operation, reported as "idle"
  std::optional<std::string> version;
  std::optional<std::string> message;
  std::optional<std::uint64_t> downloaded;
  std::optional<std::uint64_t> total;
  std::optional<PendingUpdateInstall> pending_install;
  // The update task started last; dropping the handle does not stop the task, abort does.
  std::optional<framework::AbortHandle> task;
  // Raised by every new operation, cancel and reset; a task writes only while it still equals
  // the value it started with.
  std::uint64_t generation = 0;
};

// The status snapshot the frontend receives.
struct DesktopUpdateStatus {
  std::string status;
  std::optional<std::string> version;
  std::optional<std::uint64_t> downloaded;
  std::optional<std::uint64_t> total;
  std::optional<std::string> message;
  bool pending = false;
};

// Copies of the slot's fields; an empty status reads "idle". Takes nothing from the slot.
DesktopUpdateStatus update_status_snapshot(const DesktopUpdateState& slot);

// Keys in this order: status, version, downloaded, total, message, pending.
nlohmann::ordered_json to_json(const DesktopUpdateStatus& status);

}  // namespace zuvi::state

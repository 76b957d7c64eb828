/*
 * Turns a service's identity and its last known slot into one JSON object with a fixed set of
 * keys. The object is an ordered one, so the order of the assignments is the order of the output.
 */
#include "state/service_status.h"

namespace zuvi::state {

namespace {
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json to_json(const DesktopServiceStatus& status) {
  const ServiceStatusSlot& slot = status.slot;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = status.name;
  out["label"] = status.label;
  out["required"] = status.required;
  out["local"] = status.local;
  out["pid"] = or_null(slot.pid);
  // Only the status has a text to fall back on.
  out["status"] = slot.status.empty() ? std::string("notStarted") : slot.status;
  out["lastMessage"] = or_null(slot.last_message);
  out["lastError"] = or_null(slot.last_error);
  out["exitCode"] = or_null(slot.exit_code);
  out["signal"] = or_null(slot.signal);
  out["updatedAt"] = or_null(slot.updated_at);
  return out;
}

}  // namespace zuvi::state

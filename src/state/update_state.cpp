/*
 * Deletes a downloaded package's file when its owner is destroyed, and copies the update slot into
 * a plain status that can be written as JSON. The status tells whether an install is pending, but
 * not which package.
 */
#include "state/update_state.h"

namespace zuvi::state {

PackageFile::~PackageFile() {
  std::error_code ignored;
  // The error_code overload does not throw when the file cannot be deleted; an exception leaving a
  // destructor would end the program.
  std::filesystem::remove(path_, ignored);
}

namespace {
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
}  // namespace

DesktopUpdateStatus update_status_snapshot(const DesktopUpdateState& slot) {
  return DesktopUpdateStatus{
      .status = slot.status.empty() ? std::string("idle") : slot.status,
      .version = slot.version,
      .downloaded = slot.downloaded,
      .total = slot.total,
      .message = slot.message,
      .pending = slot.pending_install.has_value(),
  };
}

nlohmann::ordered_json to_json(const DesktopUpdateStatus& status) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = status.status;
  out["version"] = or_null(status.version);
  out["downloaded"] = or_null(status.downloaded);
  out["total"] = or_null(status.total);
  out["message"] = or_null(status.message);
  out["pending"] = status.pending;
  return out;
}

}  // namespace zuvi::state

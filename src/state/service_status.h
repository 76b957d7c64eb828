#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvi::state {

// The five local services, in list order. Names are compared as exact, case-sensitive text.
inline constexpr std::string_view kAccountService = "zuvi-account";
inline constexpr std::string_view kServerService = "zuvi-server";
inline constexpr std::string_view kMarketplaceService = "zuvi-marketplace";
inline constexpr std::string_view kEngineService = "zuvi-engine";
inline constexpr std::string_view kDaemonService = "zuvi-daemon";

// What the shell last knew about one local service. A new slot has an empty status (reported
// as "notStarted") and every optional field absent; slots are never reset.
struct ServiceStatusSlot {
  std::optional<std::uint64_t> updated_at;  // milliseconds since the Unix epoch
  std::string status;                       // "", "starting", "running", "skipped", "error", "exited"
  std::optional<std::string> last_message;
  std::optional<std::string> last_error;
  std::optional<std::uint32_t> pid;
  std::optional<std::int32_t> exit_code;
  std::optional<std::int32_t> signal;
};

// The JSON form of one slot together with the identity of its service.
struct DesktopServiceStatus {
  std::string name;
  std::string label;
  bool required = false;
  bool local = false;
  ServiceStatusSlot slot;
};

// Keys in this order: name, label, required, local, pid, status, lastMessage, lastError,
// exitCode, signal, updatedAt; absent values are null.
nlohmann::ordered_json to_json(const DesktopServiceStatus& status);

}  // namespace zuvi::state

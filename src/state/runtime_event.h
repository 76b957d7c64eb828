#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zuvi::state {

// How many recent runtime events the shared state keeps (all services together).
inline constexpr std::size_t kMaxRecentEvents = 80;

// One notable thing that happened to a local service.
struct DesktopRuntimeEvent {
  std::uint64_t timestamp = 0;  // milliseconds since the Unix epoch
  std::string service;          // as the writer gave it
  std::string level;            // "info", "warn" or "error"
  std::string message;
};

// Keys in this order: timestamp, service, level, message.
inline nlohmann::ordered_json to_json(const DesktopRuntimeEvent& event) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["timestamp"] = event.timestamp;
  out["service"] = event.service;
  out["level"] = event.level;
  out["message"] = event.message;
  return out;
}

}  // namespace zuvi::state

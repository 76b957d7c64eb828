/*
 * Looks up entries of the shared runtime state. Slots are returned as pointers into the caller's
 * state object, so they are valid only as long as it is.
 */
#include "state/runtime_state.h"

namespace zuvi::state {

Guarded<ServiceStatusSlot>* status_slot_for(DesktopRuntimeState& state, std::string_view name) {
  if (name == kAccountService) return &state.account_status;
  if (name == kServerService) return &state.server_status;
  if (name == kMarketplaceService) return &state.marketplace_status;
  if (name == kEngineService) return &state.engine_status;
  if (name == kDaemonService) return &state.daemon_status;
  return nullptr;
}

std::uint16_t current_engine_port(const DesktopRuntimeState& state) {
  auto port = state.engine_port.get();
  // An unreadable slot and an empty one both give the default.
  if (!port || !port->has_value()) return kDefaultEnginePort;
  return **port;
}

}  // namespace zuvi::state

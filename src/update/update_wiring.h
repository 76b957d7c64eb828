#pragma once

#include <memory>
#include <string>

#include "framework/event_bus.h"
#include "state/runtime_state.h"
#include "update/installer.h"
#include "update/update_context.h"
#include "update/updater.h"

namespace zuvi::update {

// The updater settings of this build: the endpoint template and public key of the built-in
// configuration, the configuration's version, and this machine's platform ("linux", the
// processor architecture).
UpdaterConfig make_updater_config(std::string endpoint, std::string pubkey, std::string version);

// The hooks every shell build shares: events through the bus to every window, the profile in
// force from the shared state, the version text from the environment and the build. The service,
// tray and restart hooks are left for the shell core to fill.
UpdateHooks shell_update_hooks(state::DesktopRuntimeState& state, framework::EventBus& events);

// Installs into the installation this executable runs from (found anew at each install, so a
// build tree reports that it cannot be updated in place).
std::shared_ptr<UpdateInstaller> running_installation_installer();

// Replaces this process with the executable the `current` link now names, with the same
// arguments. Returns only when that is impossible (the reason is written to standard error).
void relaunch_installed_application();

}  // namespace zuvi::update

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
// force from the shared state, the version text from the environment and the build. The
// installer, service, tray and restart hooks are left for the shell core to fill.
UpdateHooks shell_update_hooks(state::DesktopRuntimeState& state, framework::EventBus& events);

// The installation this executable runs from: its resolved path inside a versioned folder that
// the layout's `current` link names. An error for anything else (a build tree). Worked out at
// start-up, while `current` still names the running folder.
framework::Result<LinuxInstallLayout> running_install_layout();

// Installs into `layout`, or fails with its error (a build tree cannot be updated in place).
std::shared_ptr<UpdateInstaller> installation_installer(framework::Result<LinuxInstallLayout> layout);

// Replaces this process with `program` (the layout's `current/zuvi-desktop`, so the new version),
// with this process's own arguments. Returns only when that is impossible, with the reason.
framework::Error relaunch_as(const std::filesystem::path& program);

}  // namespace zuvi::update

#pragma once

#include "core/commands/command_table.h"
#include "core/shell/desktop_shell.h"
#include "core/startup/run.h"

namespace zuvi::app {

// Registers every subsystem of this build with the shell: the desktop file commands (with the
// real file clipboard, on GTK the file chooser in the shared state and its closing at exit, and
// the supervision's service list and endpoint checks for the diagnostics report), the local
// services, desktop updates (commands, updater check at setup, update reset at exit) and, on
// GTK, native views. Returns what the shell's hooks call.
core::SubsystemHooks wire_subsystems(core::ShellRuntime& runtime, core::CommandTable& table);

}  // namespace zuvi::app

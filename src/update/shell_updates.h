#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/commands/command_table.h"
#include "framework/event_bus.h"
#include "framework/task_runtime.h"
#include "services/service_host.h"
#include "state/runtime_state.h"
#include "update/update_context.h"

namespace zuvi::update {

// Everything the shell's start-up needs to put desktop updates in place, in one call.
struct ShellUpdates {
  UpdateContextPtr context;
  // For the setup hook: checks that the updater can be built from the configuration; the error
  // text is what the hook logs ("updater plugin init failed: {}"). The commands build their own
  // updater each time and fail with "初始化更新器失败: {}" for the same reason.
  std::function<std::expected<void, std::string>()> register_updater;
  // For the run-event hook at exit.
  std::function<void()> reset_update_state;
};

struct ShellUpdateParts {
  framework::TaskRuntime& runtime;
  state::DesktopRuntimeState& state;
  framework::EventBus& events;
  UpdaterConfig updater;                          // make_updater_config(...) of the built-in configuration
  std::function<void(bool)> set_tray_visible;     // the shell core's tray switch
  std::shared_ptr<services::ServiceHost> services;  // may be null in a build without services
  std::function<void()> run_bootstrap;            // starts the local services again
  // When set, the relaunch after an install runs there, after the "installed" event already
  // queued for the windows.
  framework::EventLoop* main_loop = nullptr;
};

// Builds the update context with the real installer and relaunch, registers the five commands
// in `table` and returns the two hooks of the shell core.
ShellUpdates make_shell_updates(ShellUpdateParts parts, core::CommandTable& table);

}  // namespace zuvi::update

#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/task_runtime.h"
#include "state/runtime_state.h"
#include "update/installer.h"
#include "update/updater.h"

namespace zuvi::update {

// Told why restarting into the installed version failed; the shell then runs on.
using RestartFailed = std::function<void(const std::string& reason)>;

// What the update commands need from the rest of the shell, handed in once at start-up.
struct UpdateHooks {
  // Sends "zuvi://desktop-update" with this payload to every window. Failures are dropped.
  std::function<void(const nlohmann::ordered_json&)> emit_event;
  // Whether the environment profile in force is the development one; an error carries the
  // profile's own error text, which the commands pass on unchanged.
  std::function<std::expected<bool, std::string>()> development_profile;
  // The shell's version text shown to the frontend.
  std::function<std::string()> shell_version;
  // The updater's configuration; none when the updater could not be set up at start-up.
  std::optional<UpdaterConfig> updater;
  std::shared_ptr<UpdateInstaller> installer;
  // Stops the local services (sets the quitting flag) before an install.
  std::function<void()> stop_local_services;
  // Ends leftover processes of the shell's own service executables.
  std::function<void()> kill_stale_service_processes;
  // Brings the local services back after a failed install (clears the quitting flag and runs
  // the service bootstrap again).
  std::function<void()> restart_local_services;
  std::function<void(bool)> set_tray_visible;
  // Ends this instance and starts the (now updated) application again. Returns only when the
  // restart is under way or has failed; a failure (now or later, on another thread) is handed
  // to `failed`.
  std::function<void(RestartFailed failed)> restart_application;
  // Waits, at most `limit`, until the processes just stopped are gone, so they have released
  // their files before the installer replaces them.
  std::function<void(std::chrono::milliseconds limit)> wait_for_stopped_services;
  std::chrono::milliseconds stop_wait_limit{5000};
};

// The update subsystem's view of the application: its task runtime, the shared state holding
// the update slot, and the hooks. Tasks keep it alive through the shared pointer.
struct UpdateContext {
  UpdateContext(framework::TaskRuntime& runtime, state::DesktopRuntimeState& state, UpdateHooks hooks)
      : runtime(runtime), state(state), hooks(std::move(hooks)) {}
  framework::TaskRuntime& runtime;
  state::DesktopRuntimeState& state;
  UpdateHooks hooks;
};

using UpdateContextPtr = std::shared_ptr<UpdateContext>;

// A command's answer: its JSON value, or the error text that rejects the frontend's call.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

}  // namespace zuvi::update

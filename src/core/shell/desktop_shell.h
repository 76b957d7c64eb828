#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/links/deep_links.h"
#include "framework/application.h"
#include "framework/event_loop.h"
#include "framework/state_registry.h"
#include "framework/task_runtime.h"
#include "state/env_profile.h"

namespace zuvi::core {

// What the shell core asks of the other subsystems; start-up fills these in. An empty function
// means the subsystem is not part of this build and its step is skipped.
struct SubsystemHooks {
  // Starts the local-service bootstrap on its own thread "zuvi-runtime-startup" and returns at
  // once; a thread that cannot be started is the subsystem's to record.
  std::function<void(const state::EnvProfile& profile)> start_local_services;
  // Stops every local service and sets the quitting flag (main thread, at exit).
  std::function<void()> stop_local_services;
  // Registers the update facility outside the development profile.
  std::function<std::expected<void, std::string>()> register_updater;
  // Aborts a running update task and forgets a kept download (at exit).
  std::function<void()> reset_update_state;
  // Answers every file dialog still open with nothing and closes it (main thread, at exit), so
  // no caller is left waiting on a dialog once the loop has stopped.
  std::function<void()> close_file_dialogs;
  // Drops the native views owned by a web view or window label.
  std::function<void(const std::string& owner_label)> invalidate_owner_views;
};

inline constexpr const char* kMainTrayId = "main-tray";
inline constexpr const char* kTrayParkHintMarker = "tray-park-hint-shown";

// Shows or hides the main tray icon (main thread); a missing icon is left alone. Also the tray
// switch other subsystems get before the shell itself exists.
void set_main_tray_visible(framework::Application& app, bool visible);

// The shell core's hooks: setup, window events, page loads, tray and run events. Every member
// runs on the main thread.
class DesktopShell {
public:
  DesktopShell(framework::Application& app, framework::StateRegistry& states, SubsystemHooks hooks,
               std::filesystem::path app_data_dir, framework::RgbaImage tray_icon);

  // The setup hook (the notification identity is the desktop entry the backend installs):
  // maximise the main
  // window, wire deep links (`initial_links` are this launch's own links), cache the profile,
  // register the updater, start the local services on "zuvi-runtime-startup", build the tray.
  // Fails with the profile's error text or the tray's error; the application then ends.
  std::expected<void, std::string> setup(const std::vector<std::string>& initial_links);

  void handle_window_event(framework::Window& window, framework::WindowEvent& event);
  void handle_page_load(framework::WebView& web_view, const framework::PageLoadEvent& event);
  void handle_tray_menu_event(const std::string& item_id);
  void handle_tray_icon_event(const framework::TrayIconEvent& event);
  void handle_run_event(framework::RunEvent event);
  void show_tray_park_hint();
  void set_main_tray_visible(bool visible);

  PendingDeepLinks& pending_links() { return states_.state<PendingDeepLinks>(); }

  // Installs the window-event and page-load hooks and the run-event handler.
  void install_hooks();

private:
  framework::Application& app_;
  framework::StateRegistry& states_;
  SubsystemHooks hooks_;
  std::filesystem::path app_data_dir_;
  framework::RgbaImage tray_icon_;
};

}  // namespace zuvi::core

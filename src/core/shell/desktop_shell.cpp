/*
 * Ties the main window, popouts, tray icon and exit sequence together on the main thread.
 * Construction registers the pending link slots, the installed handlers route window, page and run
 * events here, and setup does the one-time start-up work, ending with the tray. Closing the main
 * window normally just hides the application, so the tray's quit entry or an exit request is what
 * ends it. The other subsystems are reached only through the optional hooks, each tested before it
 * is called.
 */
#include "core/shell/desktop_shell.h"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/toasts/toasts.h"
#include "core/windows/main_window.h"
#include "framework/durable_file.h"
#include "framework/page_channel.h"
#include "framework/web_view.h"
#include "state/runtime_state.h"

namespace zuvi::core {

namespace {

void print(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

DesktopShell::DesktopShell(framework::Application& app, framework::StateRegistry& states, SubsystemHooks hooks,
                           std::filesystem::path app_data_dir, framework::RgbaImage tray_icon)
    : app_(app), states_(states), hooks_(std::move(hooks)), app_data_dir_(std::move(app_data_dir)),
      tray_icon_(std::move(tray_icon)) {
  // Has to happen before pending_links() is first used, because that looks the slots up in this
  // registry.
  states_.manage<PendingDeepLinks>();
}

std::expected<void, std::string> DesktopShell::setup(const std::vector<std::string>& initial_links) {
  // Failing to maximize is only logged; a missing profile or tray, by contrast, makes setup fail.
  if (auto maximized = maximize_main_window(app_); !maximized)
    print(stderr, fmt::format("[zuvi-desktop] maximize main window skipped: {}\n", maximized.error()));

  // Links from this launch take the same path as later ones. Each kind has a single slot, so of
  // several links of one kind the last stays pending.
  for (const auto& link : initial_links) handle_deep_link(app_, pending_links(), link);

  auto profile = state::env_profile_from_var();
  // Returning here leaves the updater, the local services and the tray untouched.
  if (!profile) return std::unexpected(std::move(profile.error()));
  // A poisoned group skips the cache; readers then fall back to the variable.
  (void)states_.state<state::DesktopRuntimeState>().environment_name.set(std::string(profile->name));
  print(stdout, fmt::format("[zuvi-desktop] environment: {}\n", profile->name));

  if (!profile->is_dev() && hooks_.register_updater) {
    if (auto registered = hooks_.register_updater(); !registered)
      print(stderr, fmt::format("[zuvi-desktop] updater plugin init failed: {}\n", registered.error()));
  }

  if (hooks_.start_local_services) hooks_.start_local_services(*profile);

  framework::TrayOptions tray;
  tray.id = kMainTrayId;
  tray.tooltip = "Zuvi";
  tray.icon = tray_icon_;
  tray.menu = {{"tray:show", "显示主界面", true}, {"tray:quit", "退出 Zuvi", true}};
  tray.menu_on_left_click = false;
  // Both callbacks capture this, so the shell must outlive any tray event that can still be
  // delivered.
  auto created = app_.tray().create(
      tray, [this](const std::string& id) { handle_tray_menu_event(id); },
      [this](const framework::TrayIconEvent& event) { handle_tray_icon_event(event); });
  if (!created) return std::unexpected(created.error().message);
  return {};
}

void DesktopShell::handle_tray_menu_event(const std::string& item_id) {
  // The ids must match the menu entries built in setup; an unknown id is ignored.
  if (item_id == "tray:show") show_all_windows(app_);
  else if (item_id == "tray:quit") app_.exit(0);
}

void DesktopShell::handle_tray_icon_event(const framework::TrayIconEvent& event) {
  // Only the release of the left button counts, so the press of the same click does not trigger it
  // as well.
  if (event.kind == framework::TrayIconEventKind::Click && event.button == framework::MouseButton::Left &&
      event.released)
    show_all_windows(app_);
}

void DesktopShell::handle_window_event(framework::Window& window, framework::WindowEvent& event) {
  const std::string& label = window.label();
  // Applies to every window, main or popout: once it is destroyed, the native views owned under
  // its label have no owner left.
  if (event.kind == framework::WindowEventKind::Destroyed) {
    if (hooks_.invalidate_owner_views) hooks_.invalidate_owner_views(label);
    return;
  }
  if (event.kind != framework::WindowEventKind::CloseRequested) return;
  if (label == kMainWindowLabel) {
    // Parking would veto the close and keep the process alive while the session is ending, so this
    // case must come before prevent_close().
    if (app_.session().shutting_down()) {
      print(stdout, "[zuvi-desktop] system shutdown in progress — exiting instead of parking to tray\n");
      app_.exit(0);
      return;
    }
    // The main window survives hidden, so the tray can show it again; popouts are hidden along
    // with it.
    event.prevent_close();
    hide_all_windows(app_);
    show_tray_park_hint();
    return;
  }
  // While the system shuts down the main window's page must not take a popout's close for the
  // user's: it would stop or background that popout's apps and drop it from the restore list.
  if (label.size() >= kPopoutPrefix.size() && label.starts_with(kPopoutPrefix) && !app_.session().shutting_down())
    (void)app_.events().emit("zuvi-popout:close-window", nlohmann::json{{"label", label}});
}

void DesktopShell::handle_page_load(framework::WebView& web_view, const framework::PageLoadEvent& event) {
  // Runs at the start of a load, before the new page can create views of its own, so only those
  // left by the previous page are dropped.
  if (event.stage == framework::PageLoadStage::Started && hooks_.invalidate_owner_views)
    hooks_.invalidate_owner_views(web_view.label());
}

void DesktopShell::handle_run_event(framework::RunEvent event) {
  // Both kinds of event run the whole sequence. If the loop delivers one after the other, each
  // hook is called twice, so the hooks must tolerate a repeat.
  if (event != framework::RunEvent::ExitRequested && event != framework::RunEvent::Exit) return;
  if (hooks_.close_file_dialogs) hooks_.close_file_dialogs();
  if (hooks_.reset_update_state) hooks_.reset_update_state();
  if (hooks_.stop_local_services) hooks_.stop_local_services();
}

void DesktopShell::show_tray_park_hint() {
  if (app_data_dir_.empty()) return;
  const auto marker = app_data_dir_ / kTrayParkHintMarker;
  std::error_code error;
  // A failed check counts as "already shown": the hint is dropped rather than risked on every
  // close.
  if (std::filesystem::exists(marker, error) || error) return;
  std::filesystem::create_directories(app_data_dir_, error);
  if (error) return;
  // The marker is written before the toast. If it cannot be stored, no toast appears, since
  // nothing would stop it from returning at each close.
  if (!framework::replace_file_with(marker.string(), "")) return;
  (void)show_desktop_toast(app_, "Zuvi 仍在后台运行", std::nullopt, "左键托盘图标还原窗口，右键可退出", std::nullopt,
                           std::nullopt);
}

void set_main_tray_visible(framework::Application& app, bool visible) {
  auto icon = app.tray().get(kMainTrayId);
  if (!icon) return;
  if (auto changed = icon->set_visible(visible); !changed)
    print(stderr, fmt::format("[zuvi-desktop] set main tray visible={} failed: {}\n", visible, changed.error().message));
}

// The core:: prefix is required; an unqualified name would find this one-argument member and not
// the free function.
void DesktopShell::set_main_tray_visible(bool visible) { core::set_main_tray_visible(app_, visible); }

void DesktopShell::install_hooks() {
  // These handlers capture this too, so the shell has to stay alive while the loop runs.
  app_.windows().set_window_event_handler(
      [this](framework::Window& window, framework::WindowEvent& event) { handle_window_event(window, event); });
  app_.windows().set_page_load_handler(
      [this](framework::WebView& web_view, const framework::PageLoadEvent& event) { handle_page_load(web_view, event); });
  app_.loop().set_run_event_handler([this](framework::RunEvent event) { handle_run_event(event); });
}

}  // namespace zuvi::core

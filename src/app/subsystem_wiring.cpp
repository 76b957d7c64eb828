#include "app/subsystem_wiring.h"

#include <memory>

#include "files/files_commands.h"
#include "framework/main_thread_file_clipboard.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_file_dialogs.h"
#include "state/runtime_state.h"
#include "update/shell_updates.h"
#include "update/update_wiring.h"

namespace zuvi::app {

namespace {

void wire_files(core::ShellRuntime& runtime, core::CommandTable& table) {
  runtime.states.manage<framework::FileClipboardHandle>(
      std::make_shared<framework::MainThreadFileClipboard>(runtime.app));
  if (auto* gtk = dynamic_cast<platform::gtk::GtkBackend*>(&runtime.app)) {
    runtime.states.manage<framework::DialogsHandle>(
        std::make_shared<platform::gtk::GtkFileDialogs>(platform::gtk::backend_parent_lookup(*gtk)));
  }
  files::register_files_commands(table);
}

void wire_updates(core::ShellRuntime& runtime, core::CommandTable& table, core::SubsystemHooks& hooks) {
  const auto& config = runtime.context.config;
  framework::Application& app = runtime.app;
  // The installer may switch the tray from a worker; tray work belongs to the main thread.
  auto set_tray_visible = [&app](bool visible) {
    if (app.loop().is_main_thread()) {
      core::set_main_tray_visible(app, visible);
    } else {
      app.loop().post([&app, visible] { core::set_main_tray_visible(app, visible); });
    }
  };
  auto updates = update::make_shell_updates(
      {runtime.tasks, runtime.states.state<state::DesktopRuntimeState>(), app.events(),
       update::make_updater_config(config.updater_endpoint(), config.updater_pubkey(), config.identity.version),
       std::move(set_tray_visible), nullptr, {}, &app.loop()},
      table);
  hooks.register_updater = std::move(updates.register_updater);
  hooks.reset_update_state = std::move(updates.reset_update_state);
}

}  // namespace

core::SubsystemHooks wire_subsystems(core::ShellRuntime& runtime, core::CommandTable& table) {
  core::SubsystemHooks hooks;
  wire_files(runtime, table);
  wire_updates(runtime, table, hooks);
  return hooks;
}

}  // namespace zuvi::app

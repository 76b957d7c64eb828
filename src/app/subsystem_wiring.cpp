#include "app/subsystem_wiring.h"

#include <memory>
#include <string>
#include <vector>

#include "core/commands/runtime_info.h"
#include "core/shell/page_content_policy.h"
#include "files/files_commands.h"
#include "framework/xdg_dirs.h"
#include "services/bootstrap.h"
#include "services/endpoints.h"
#include "services/port_choice.h"
#include "services/process_tree.h"
#include "services/service_commands.h"
#include "services/service_host.h"
#include "services/service_status.h"
#include "framework/main_thread_file_clipboard.h"
#include "native_views/native_view_command.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_file_dialogs.h"
#include "platform/gtk/gtk_native_view_host.h"
#include "platform/gtk/web_context.h"
#include "state/runtime_state.h"
#include "update/shell_updates.h"
#include "update/update_wiring.h"

namespace zuvi::app {

namespace {

// The diagnostics report's service records and endpoint checks come from the supervision.
files::DiagnosticsSources diagnostics_sources() {
  files::DiagnosticsSources sources;
  sources.service_status_list = [](state::DesktopRuntimeState& state, bool development) {
    return services::service_status_list(state, development);
  };
  sources.check_endpoints = [](const state::EnvProfile& profile, const std::string& daemon_url,
                               const std::string& engine_url) {
    auto records = nlohmann::ordered_json::array();
    for (const auto& endpoint : services::check_endpoints(services::service_profile_of(profile), daemon_url, engine_url))
      records.push_back(services::to_json(endpoint));
    return records;
  };
  return sources;
}

void wire_files(core::ShellRuntime& runtime, core::CommandTable& table, core::SubsystemHooks& hooks) {
  runtime.states.manage<framework::FileClipboardHandle>(
      std::make_shared<framework::MainThreadFileClipboard>(runtime.app));
  if (auto* gtk = dynamic_cast<platform::gtk::GtkBackend*>(&runtime.app)) {
    auto dialogs = std::make_shared<platform::gtk::GtkFileDialogs>(platform::gtk::backend_parent_lookup(*gtk));
    runtime.states.manage<framework::DialogsHandle>(dialogs);
    hooks.close_file_dialogs = [dialogs] { dialogs->close_all(); };
  }
  files::register_files_commands(table, {.diagnostics = diagnostics_sources()});
}

// The local services: their commands, the start-up bootstrap and the stop at exit. The host lives
// as long as the hooks and commands that hold it.
std::shared_ptr<services::ServiceHost> wire_services(core::ShellRuntime& runtime, core::CommandTable& table,
                                                     core::SubsystemHooks& hooks) {
  const std::string identifier = runtime.context.config.identity.identifier;
  auto host = services::make_process_host();
  host->state = &runtime.states.state<state::DesktopRuntimeState>();
  host->tasks = &runtime.tasks;
  host->identifier = identifier;
  if (const auto data_home = framework::xdg_data_home()) host->app_data_dir = *data_home / identifier;
  framework::Application& app = runtime.app;
  host->emit = [&app](const std::string& event, const nlohmann::ordered_json& payload) {
    (void)app.events().emit(event, payload);
  };
  services::register_service_commands(table, host);
  // The shell hands over the profile it has already read and checked.
  hooks.start_local_services = [host](const state::EnvProfile& profile) {
    services::start_runtime_startup_thread(*host, services::service_profile_of(profile));
  };
  hooks.stop_local_services = [host] { services::stop_local_services(*host); };
  return host;
}

void wire_updates(core::ShellRuntime& runtime, core::CommandTable& table, core::SubsystemHooks& hooks,
                  std::shared_ptr<services::ServiceHost> services_host) {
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
       std::move(set_tray_visible), services_host,
       [services_host] {
         if (auto profile = services::profile_from_environment()) {
           services::start_runtime_startup_thread(*services_host, *profile);
         }
       },
       &app.loop()},
      table);
  hooks.register_updater = std::move(updates.register_updater);
  hooks.reset_update_state = std::move(updates.reset_update_state);
}

// Child web views for mini-apps, placed over the pages of the GTK windows; their storage lives
// in "app-native-views" under the shell's data folder. Other backends have no view host.
void wire_native_views(core::ShellRuntime& runtime, core::CommandTable& table, core::SubsystemHooks& hooks) {
  auto* gtk = dynamic_cast<platform::gtk::GtkBackend*>(&runtime.app);
  if (gtk == nullptr) return;
  const auto data_folder = framework::xdg_data_home().value_or(std::filesystem::temp_directory_path()) /
                           runtime.context.config.identity.identifier;
  hooks.invalidate_owner_views = native_views::install_native_views(
      table, runtime.app, std::make_shared<platform::gtk::GtkNativeViewHost>(gtk->gtk_windows(), data_folder));
}

// Every loopback origin a local service may be announced at: each port its plan may take, and
// whatever the runtime information names now (a service URL set from the environment).
std::vector<std::string> service_origins(const state::DesktopRuntimeState& state) {
  std::vector<std::string> origins;
  for (const auto& plan : {services::kDaemonPorts, services::kEnginePorts}) {
    std::vector<std::uint16_t> ports{plan.preferred};
    for (auto port = plan.first_fallback; port <= plan.last_fallback; ++port) ports.push_back(port);
    for (const auto port : ports) {
      origins.push_back("http://127.0.0.1:" + std::to_string(port));
      origins.push_back("http://localhost:" + std::to_string(port));
    }
  }
  if (auto info = core::desktop_runtime_info(state)) {
    for (const char* key : {"daemonUrl", "engineUrl"})
      if ((*info)[key].is_string()) origins.push_back((*info)[key].get<std::string>());
  }
  return origins;
}

// The app's pages may show images and media only from the app itself, data: and blob: URLs,
// the local services and the account service (avatars); anything else is refused by the web view.
void wire_page_content_policy(core::ShellRuntime& runtime) {
  auto* gtk = dynamic_cast<platform::gtk::GtkBackend*>(&runtime.app);
  if (gtk == nullptr) return;
  const std::string scheme = gtk->web_context().app_scheme();
  auto& state = runtime.states.state<state::DesktopRuntimeState>();
  gtk->web_context().set_page_content_policy([scheme, &state] {
    core::PageLoadSources sources{.app_scheme = scheme, .service_origins = service_origins(state), .image_origins = {}};
    if (auto info = core::desktop_runtime_info(state); info && (*info)["accountBaseUrl"].is_string())
      sources.image_origins.push_back((*info)["accountBaseUrl"].get<std::string>());
    return core::page_content_policy(sources);
  });
}

}  // namespace

core::SubsystemHooks wire_subsystems(core::ShellRuntime& runtime, core::CommandTable& table) {
  core::SubsystemHooks hooks;
  wire_files(runtime, table, hooks);
  auto services_host = wire_services(runtime, table, hooks);
  wire_updates(runtime, table, hooks, std::move(services_host));
  wire_native_views(runtime, table, hooks);
  wire_page_content_policy(runtime);
  return hooks;
}

}  // namespace zuvi::app

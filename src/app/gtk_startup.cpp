/*
 * Builds the GTK backend from the app context and registers the framework's command groups.
 * make_gtk_backend fills the options, creates the backend and, once that succeeds, writes the
 * desktop entry that lets the desktop start this executable. install_gtk_plugins works on the
 * generic application and adds the splash and menu groups where it really is the GTK backend.
 */
#include "app/gtk_startup.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "framework/plugins/event_plugin.h"
#include "framework/plugins/menu_plugin.h"
#include "framework/plugins/window_plugin.h"
#include "platform/gtk/desktop_entry.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_menu_host.h"
#include "platform/gtk/gtk_startup_splash.h"
#include "update/installer.h"

namespace zuvi::app {

namespace {

// Reads the kernel's link to the running binary, which names the real file even after a start
// through a symlink; launch_path turns that back into the stable link. Returns an empty path on
// failure instead of throwing.
std::filesystem::path own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

// What the desktop starts: in an installation, the executable through its `current` link, so
// the entry outlives every update; elsewhere (a build tree) the executable itself.
std::filesystem::path launch_path(const std::filesystem::path& executable) {
  if (auto layout = update::detect_install_layout(executable)) return layout->relaunch_path();
  return executable;
}

bool is_installed(const std::filesystem::path& executable) {
  return update::detect_install_layout(executable).has_value();
}

// Lets the desktop launch us by name and hand us our URL schemes; a failure is only logged.
void write_desktop_entry(const context::AppContext& context, const std::string& app_name) {
  const auto executable = own_executable();
  if (executable.empty()) return;
  platform::gtk::DesktopEntryOptions entry;
  entry.name = app_name;
  entry.executable = launch_path(executable);
  entry.installed = is_installed(executable);
  entry.url_schemes = context.config.deep_link_schemes();
  entry.applications_dir = platform::gtk::xdg_data_home() / "applications";
  if (auto written = platform::gtk::install_desktop_entry(entry); !written)
    std::fprintf(stderr, "[zuvi-desktop] desktop entry not written: %s\n", written.error().message.c_str());
}

}  // namespace

framework::Result<core::Backend> make_gtk_backend(context::AppContext& context, bool allow_automation) {
  platform::gtk::GtkBackendOptions options;
  options.app_id = context.config.identity.identifier;
  // The same name, fallback included, goes into the desktop entry below.
  options.app_name = context.config.identity.product_name.empty() ? "Zuvi" : context.config.identity.product_name;
  options.assets = context.assets;
  if (context.config.frontend.kind == context::FrontendKind::DevServer) options.dev_server_origin = context.page_origin();
  if (context.icon) {
    // The image gets its own copy of the pixels, so it does not depend on the context's icon
    // buffer.
    options.default_window_icon = framework::RgbaImage{
        context.icon->width, context.icon->height,
        std::vector<std::uint8_t>(context.icon->rgba.begin(), context.icon->rgba.end())};
  }
  options.allow_automation = allow_automation;
  auto backend = platform::gtk::GtkBackend::create(options);
  if (!backend) return std::unexpected(backend.error());
  // Runs after the error return, so a failed backend leads to no desktop entry; a failure to write
  // the entry does not stop the start.
  write_desktop_entry(context, options.app_name);
  return core::Backend{std::move(*backend)};
}

void install_gtk_plugins(framework::ipc::IpcRouter& router, framework::Application& app) {
  framework::plugins::install_event_plugin(router, app.events());
  framework::plugins::install_window_plugin(router, app.windows());
  // Any other Application gives null here and keeps just the event and window groups.
  if (auto* gtk = dynamic_cast<platform::gtk::GtkBackend*>(&app)) {
    platform::gtk::install_startup_splash_plugin(router, gtk->gtk_windows());
    framework::plugins::install_menu_plugins(router, app.events(),
                                             std::make_shared<platform::gtk::GtkMenuHost>(gtk->gtk_windows()));
  }
}

}  // namespace zuvi::app

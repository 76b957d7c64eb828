// zuvi-desktop: the shell on the GTK backend.
//
// Until the shell core's start-up sequence takes over, this opens the configured main window on
// the embedded frontend with the framework's own command groups (events, window) behind the
// capability grant, and writes the desktop entry on first run.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "app/window_options.h"
#include "context/app_context.h"
#include "framework/ipc/ipc_router.h"
#include "framework/plugins/event_plugin.h"
#include "framework/plugins/window_plugin.h"
#include "platform/gtk/desktop_entry.h"
#include "platform/gtk/gtk_backend.h"

namespace {

std::filesystem::path own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zuvi;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--zuvi-desktop-quit") return 0;
  }

  auto context = context::build_app_context();
  if (!context) {
    std::fprintf(stderr, "[zuvi-desktop] error while building Zuvi desktop application: %s\n",
                 context.error().message.c_str());
    return 1;
  }

  platform::gtk::GtkBackendOptions options;
  options.app_id = context->config.identity.identifier;
  options.app_name = context->config.identity.product_name.empty() ? "Zuvi" : context->config.identity.product_name;
  options.assets = context->assets;
  if (context->config.frontend.kind == context::FrontendKind::DevServer) options.dev_server_origin = context->page_origin();
  if (context->icon) {
    options.default_window_icon = framework::RgbaImage{
        context->icon->width, context->icon->height,
        std::vector<std::uint8_t>(context->icon->rgba.begin(), context->icon->rgba.end())};
  }
  auto backend = platform::gtk::GtkBackend::create(options);
  if (!backend) {
    std::fprintf(stderr, "[zuvi-desktop] error while building Zuvi desktop application: %s\n",
                 backend.error().message.c_str());
    return 1;
  }
  auto& app = **backend;

  framework::ipc::IpcRouter router(app.loop(), app.invoke_key(), context->app_origins(), context->grant);
  framework::plugins::install_event_plugin(router, app.events());
  framework::plugins::install_window_plugin(router, app.windows());
  app.windows().set_page_message_handler([&router](framework::PageMessage message, framework::PageReply reply) {
    router.handle_page_message(std::move(message), std::move(reply));
  });

  if (auto executable = own_executable(); !executable.empty()) {
    platform::gtk::DesktopEntryOptions entry;
    entry.name = options.app_name;
    entry.executable = executable;
    entry.url_schemes = context->config.deep_link_schemes();
    entry.applications_dir = platform::gtk::xdg_data_home() / "applications";
    if (auto written = platform::gtk::install_desktop_entry(entry); !written) {
      std::fprintf(stderr, "[zuvi-desktop] desktop entry not written: %s\n", written.error().message.c_str());
    }
  }

  for (const auto& window : context->config.windows) {
    if (!window.create) continue;
    if (auto created = app.windows().create_window(app::window_options(window)); !created) {
      std::fprintf(stderr, "[zuvi-desktop] error while building Zuvi desktop application: %s\n",
                   created.error().message.c_str());
      return 1;
    }
  }
  // Closing the last window ends the application until the shell core parks it in the tray.
  app.windows().set_window_event_handler([&app](framework::Window&, framework::WindowEvent& event) {
    if (event.kind == framework::WindowEventKind::Destroyed && app.windows().windows().empty()) app.exit(0);
  });
  return app.loop().run();
}

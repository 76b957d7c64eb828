/*
 * Builds the GTK application object: it settles the folders and the invoke key, starts GTK, then
 * creates the services and joins them through a shared registry. Construction order carries
 * meaning, since the event bus takes the loop and the window manager, and the permission broker
 * takes the bus. Windows report back through callbacks stored in the registry, which pass view
 * loss, permission requests, window events, crashes and external links to the matching service.
 * Teardown runs the other way: windows end first, then the callbacks are cleared, because the
 * registry is shared and may outlive the backend.
 */
#include "platform/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "framework/ipc/invoke_key.h"
#include "framework/system_links.h"
#include "framework/window_event_forwarding.h"
#include "framework/xdg_dirs.h"
#include "platform/gtk/automation.h"
#include "platform/gtk/dbus_notifier.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_launcher.h"
#include "platform/gtk/gtk_monitors.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_window_manager.h"
#include "platform/gtk/logind_session.h"
#include "platform/gtk/painting_threads.h"
#include "platform/gtk/permission_broker.h"
#include "platform/gtk/web_context.h"

namespace zuvi::platform::gtk {

namespace {

// Unset, empty and relative values all give the fallback: XDG_CACHE_HOME=cache is ignored, while
// /var/tmp/cache is taken as it stands.
std::filesystem::path env_dir(const char* name, const std::filesystem::path& fallback) {
  const char* value = std::getenv(name);
  // Relative values are invalid by the XDG rules and are ignored.
  if (value && *value && std::filesystem::path(value).is_absolute()) return value;
  return fallback;
}

// An empty HOME counts as unset, so the paths built on it never start from an empty string.
std::filesystem::path home() {
  const char* value = std::getenv("HOME");
  return value && *value ? value : g_get_home_dir();
}

// Stands in when system shutdown is not watched, so session() has an object to return in both
// cases.
class NoSystemSession final : public framework::SystemSession {
public:
  bool shutting_down() const override { return false; }
};

}  // namespace

std::filesystem::path xdg_data_home() {
  return framework::xdg_data_home().value_or(std::filesystem::path(g_get_home_dir()) / ".local" / "share");
}
std::filesystem::path xdg_cache_home() { return env_dir("XDG_CACHE_HOME", home() / ".cache"); }
std::filesystem::path xdg_runtime_dir() { return env_dir("XDG_RUNTIME_DIR", g_get_user_runtime_dir()); }

framework::Result<std::unique_ptr<GtkBackend>> GtkBackend::create(GtkBackendOptions options) {
  // Must come before GTK is initialised, because GDK chooses its display backend when it opens the
  // display.
  prefer_x11_backend();
  // The checking variant returns false without a display, where gtk_init would end the process;
  // the caller gets an error to report instead.
  if (!gtk_init_check(nullptr, nullptr)) {
    return framework::fail(framework::Error::unavailable("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)"));
  }
  // The constructor is private, which rules out std::make_unique here.
  return std::unique_ptr<GtkBackend>(new GtkBackend(std::move(options)));
}

GtkBackend::GtkBackend(GtkBackendOptions options) : options_(std::move(options)) {
  // The shell folder is settled before the web folder, since each may be derived from the other. A
  // given data_dir of /tmp/run/webview makes the shell folder /tmp/run; with neither given, the
  // shell folder is <data home>/<app_id> and the next step puts webview below it.
  if (options_.shell_data_dir.empty()) {
    options_.shell_data_dir =
        options_.data_dir.empty() ? xdg_data_home() / options_.app_id : options_.data_dir.parent_path();
  }
  if (options_.data_dir.empty()) options_.data_dir = options_.shell_data_dir / "webview";
  if (options_.cache_dir.empty()) options_.cache_dir = xdg_cache_home() / options_.app_id / "webview";
  if (options_.invoke_key.empty()) options_.invoke_key = framework::ipc::generate_invoke_key();
  // Process-wide names; GLib warns when they are set twice (a second backend in one process).
  if (!g_get_prgname() || options_.desktop_entry != g_get_prgname()) {
    // Both names are set together, so a second backend with the same desktop_entry leaves the
    // application name of the first in place.
    g_set_prgname(options_.desktop_entry.c_str());
    g_set_application_name(options_.app_name.c_str());
  }

  if (options_.default_window_icon) {
    const auto& icon = *options_.default_window_icon;
    // The buffer must hold exactly four bytes per pixel, so a 32x32 icon needs 4096; any other
    // size skips the icon. Widening before the multiplication keeps large dimensions from
    // overflowing int.
    if (icon.width > 0 && icon.height > 0 &&
        icon.pixels.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
      // g_bytes_new copies the pixels, so the pixbuf does not depend on the options' buffer. GTK
      // takes its own reference to the icon, which is why both local ones are dropped below.
      GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
      GdkPixbuf* pixbuf =
          gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
      gtk_window_set_default_icon(pixbuf);
      g_object_unref(pixbuf);
      g_bytes_unref(bytes);
    }
  }

  // Before the first web context: WebKit picks its renderer once per process.
  renderer_fallback_ = std::make_unique<RendererFallback>(options_.shell_data_dir);
  renderer_fallback_->apply_at_launch();
  paint_on_compositing_thread_unless_chosen();

  loop_ = std::make_unique<GtkEventLoop>();
  web_context_ = std::make_unique<WebContext>(WebContext::Options{
      options_.data_dir, options_.cache_dir, "zuvi-desktop", "localhost", options_.assets});
  downloads_ = std::make_unique<AppDownloads>(web_context_->get(), options_.choose_download_path);
  registry_ = std::make_shared<GtkRegistry>();
  // These are borrowed pointers into objects the backend owns, so they are valid only while the
  // backend lives.
  registry_->loop = loop_.get();
  registry_->web_context = web_context_.get();
  registry_->app_origin = options_.dev_server_origin.value_or("zuvi-desktop://localhost");
  while (!registry_->app_origin.empty() && registry_->app_origin.back() == '/') registry_->app_origin.pop_back();
  registry_->invoke_key = options_.invoke_key;
  if (options_.allow_automation) {
    registry_->automation = true;
    allow_automation(web_context_->get(), registry_, options_.app_name);
  }
  windows_ = std::make_unique<GtkWindowManager>(registry_);
  events_ = std::make_unique<framework::EventBus>(*loop_, *windows_);
  tray_ = std::make_unique<GtkTrayManager>(xdg_runtime_dir() / options_.desktop_entry);
  notifier_ = std::make_unique<DbusNotifier>(options_.app_name, options_.desktop_entry);
  clipboard_ = std::make_unique<GtkClipboardImpl>();
  launcher_ = std::make_unique<GtkLauncher>();
  if (options_.watch_system_shutdown) {
    session_ = std::make_unique<LogindSession>();
  } else {
    session_ = std::make_unique<NoSystemSession>();
  }

  permissions_ = std::make_unique<PermissionBroker>(*events_, options_.permission_answer_timeout);
  // The callbacks capture the raw service pointers, not the backend. They stay valid because the
  // destructor clears the callbacks before the members are destroyed.
  registry_->on_view_gone = [events = events_.get(), permissions = permissions_.get()](const std::string& label) {
    permissions->view_gone(label);
    events->forget_web_view(label);
  };
  registry_->on_permission_request = [permissions = permissions_.get()](const std::string& label,
                                                                        const std::string& kind,
                                                                        std::function<void(bool)> decide) {
    permissions->request(label, kind, std::move(decide));
  };
  registry_->after_window_event = [events = events_.get()](const std::string& label,
                                                           const framework::WindowEvent& event) {
    framework::forward_window_event_to_page(*events, label, event);
  };
  registry_->crash_reload_window = options_.crash_reload_window;
  registry_->on_first_load_crash = [fallback = renderer_fallback_.get(),
                                    probe = options_.renderer_probe_window](const std::string& label) {
    // Only the probe window counts; a first-load crash in another window leaves the renderer
    // choice alone.
    if (label == probe) fallback->remember_first_load_crash();
  };
  auto open = options_.open_externally;
  // The callback returns nothing, so a failed launch can only be logged here.
  if (!open) open = [launcher = launcher_.get()](const std::string& url) {
    if (auto opened = launcher->open_uri(url); !opened) {
      std::fprintf(stderr, "[zuvi-desktop] cannot open %s: %s\n", framework::printable_excerpt(url).c_str(),
                   opened.error().message.c_str());
    }
  };
  // Pages, their iframes included, choose what lands here (window.open, links, location):
  // only web and mail links reach the system, as for the open-URL command.
  registry_->open_externally = [open = std::move(open)](const std::string& url) {
    // The check wraps whichever opener was chosen, so one supplied through the options gets only
    // links that passed it too.
    if (auto allowed = framework::check_system_link(url); !allowed) {
      std::fprintf(stderr, "[zuvi-desktop] not handed to the system: %s\n", allowed.error().message.c_str());
      return;
    }
    open(url);
  };
}

GtkBackend::~GtkBackend() {
  // Windows go first: their views reference the context and the registry's callbacks.
  windows_.reset();
  registry_->on_view_gone = nullptr;
  registry_->on_permission_request = nullptr;
  registry_->after_window_event = nullptr;
  registry_->open_externally = nullptr;
  registry_->on_first_load_crash = nullptr;
}

framework::EventLoop& GtkBackend::loop() { return *loop_; }
std::size_t GtkBackend::waiting_permission_requests() const { return permissions_->waiting(); }
framework::WindowManager& GtkBackend::windows() { return *windows_; }
framework::EventBus& GtkBackend::events() { return *events_; }
framework::TrayManager& GtkBackend::tray() { return *tray_; }
framework::Notifier& GtkBackend::notifier() { return *notifier_; }
framework::Clipboard& GtkBackend::clipboard() { return *clipboard_; }
framework::Launcher& GtkBackend::launcher() { return *launcher_; }
framework::SystemSession& GtkBackend::session() { return *session_; }
// Read from the registry, not the options, where the origin may be unset or still end in a slash.
const std::string& GtkBackend::app_origin() const { return registry_->app_origin; }
const std::string& GtkBackend::invoke_key() const { return registry_->invoke_key; }

}  // namespace zuvi::platform::gtk

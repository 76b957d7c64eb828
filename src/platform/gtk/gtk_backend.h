#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/application.h"
#include "framework/asset_source.h"
#include "platform/gtk/app_downloads.h"
#include "platform/gtk/gtk_registry.h"
#include "platform/gtk/renderer_fallback.h"

namespace zuvi::platform::gtk {

class GtkEventLoop;
class GtkWindowManager;
class GtkTrayManager;
class DbusNotifier;
class GtkClipboardImpl;
class GtkLauncher;
class WebContext;
class PermissionBroker;

struct GtkBackendOptions {
  std::string app_id = "com.tovu.desktop";
  std::string app_name = "Zuvi";
  std::string desktop_entry = "zuvi-desktop";  // our .desktop file's stem
  // The shell's own data folder (what it remembers about this machine); empty picks
  // $XDG_DATA_HOME/<app_id>, or the parent of `data_dir` when that is given.
  std::filesystem::path shell_data_dir;
  // Web storage and caches of the shared web context; empty picks
  // <shell_data_dir>/webview and $XDG_CACHE_HOME/<app_id>/webview.
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  // What "zuvi-desktop://localhost/" serves; must outlive the backend.
  const framework::AssetSource* assets = nullptr;
  // Development builds load pages from this origin ("http://localhost:7157") instead.
  std::optional<std::string> dev_server_origin;
  std::string invoke_key;  // empty: a fresh random key
  bool watch_system_shutdown = true;
  // The icon of every window that sets none of its own (task bar, window switcher).
  std::optional<framework::RgbaImage> default_window_icon;
  // Where URLs that app windows may not show go once the system-link rule let them through
  // (http, https, mailto); unset: the system launcher (tests fake the user's browser here).
  std::function<void(const std::string& url)> open_externally;
  // Test runs only: a WebDriver client may drive the main window (see automation.h).
  bool allow_automation = false;
  // A window whose web process dies twice within this time shows the error page.
  std::chrono::milliseconds crash_reload_window{10000};
  // The window whose first-load crash switches the DMA-BUF renderer off from the next launch.
  std::string renderer_probe_window = "main";
  // Where downloads of app pages go; unset: the system's save dialog (tests script it here).
  DownloadPathChooser choose_download_path;
  // How long a page may take to answer a device or clipboard permission request before it is
  // denied.
  std::chrono::milliseconds permission_answer_timeout{30000};
};

// The GTK3 + WebKitGTK backend. Create and use it on the thread that will run the loop.
class GtkBackend final : public framework::Application {
public:
  static framework::Result<std::unique_ptr<GtkBackend>> create(GtkBackendOptions options);
  ~GtkBackend() override;

  framework::EventLoop& loop() override;
  framework::WindowManager& windows() override;
  framework::EventBus& events() override;
  framework::TrayManager& tray() override;
  framework::Notifier& notifier() override;
  framework::Clipboard& clipboard() override;
  framework::Launcher& launcher() override;
  framework::SystemSession& session() override;
  const std::string& app_origin() const override;
  const std::string& invoke_key() const override;

  GtkEventLoop& gtk_loop() { return *loop_; }
  GtkWindowManager& gtk_windows() { return *windows_; }
  WebContext& web_context() { return *web_context_; }
  // Device and clipboard requests still waiting for their page's answer.
  std::size_t waiting_permission_requests() const;

private:
  explicit GtkBackend(GtkBackendOptions options);

  GtkBackendOptions options_;
  std::shared_ptr<GtkRegistry> registry_;
  std::unique_ptr<GtkEventLoop> loop_;
  std::unique_ptr<RendererFallback> renderer_fallback_;
  std::unique_ptr<WebContext> web_context_;
  std::unique_ptr<AppDownloads> downloads_;
  std::unique_ptr<GtkWindowManager> windows_;
  std::unique_ptr<framework::EventBus> events_;
  std::unique_ptr<PermissionBroker> permissions_;  // after the bus it listens on
  std::unique_ptr<GtkTrayManager> tray_;
  std::unique_ptr<DbusNotifier> notifier_;
  std::unique_ptr<GtkClipboardImpl> clipboard_;
  std::unique_ptr<GtkLauncher> launcher_;
  std::unique_ptr<framework::SystemSession> session_;  // logind's, or one never shutting down
};

// $XDG_DATA_HOME (or ~/.local/share) and friends, as the XDG base-directory rules say.
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_cache_home();
std::filesystem::path xdg_runtime_dir();

}  // namespace zuvi::platform::gtk

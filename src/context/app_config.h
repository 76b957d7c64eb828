#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuvi::context {

struct Identity {
  std::string product_name;  // toast identity display name, package name
  std::string version;       // the running version offered to the update endpoint
  std::string identifier;    // application-data folders, toast identity, single-instance names
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba8&) const = default;
};

// The one window the configuration declares. Sizes are logical pixels. A key not set here is
// unset (no value) or false; pop-out windows are created at run time, never from here.
struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // an application page on the app origin
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height, x, y;
  bool center = false;
  bool decorations = true;  // false: the page draws its own chrome and drag region
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true, focusable = true, shadow = true;
  bool drag_drop_enabled = true;  // false: dropped files reach the page as plain drag-and-drop
  std::optional<Rgba8> background_color;
  bool allow_link_preview = true;
  bool fullscreen = false, transparent = false, maximized = false, always_on_top = false;
  bool always_on_bottom = false, visible_on_all_workspaces = false, content_protected = false;
  bool skip_taskbar = false, hidden_title = false, accept_first_mouse = false, incognito = false;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, use_https_scheme = false;
  bool disable_input_accessory_view = false;
  std::optional<std::string> theme, user_agent, proxy_url, data_directory, window_classname, parent;
  std::optional<bool> devtools, background_throttling;
  // Filled by the start-up sequence with the browser switches it computes, before windows exist.
  std::optional<std::string> additional_browser_args;
};

enum class FrontendKind { Embedded, DevServer };

struct FrontendSource {
  FrontendKind kind = FrontendKind::Embedded;
  std::string dev_url;  // the development server, used only by development builds
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;  // none: no policy header, inline scripts run
  bool isolation_pattern = false;                      // the bridge talks to the shell directly
  bool asset_protocol = false;                         // pages get no access to local files
  bool global_bridge = true;                           // the script bridge sits on each app page's global object
};

// The whole built-in configuration, fixed when the shell is built; no file is read at run time.
struct AppConfig {
  Identity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  FrontendSource frontend;
  SecurityConfig security;
  std::vector<std::string> bundle_icons;  // packaging only
  std::vector<std::string> sidecars;      // executables installed beside the shell, in this order
  nlohmann::json plugins;                 // plugin settings by plugin name ("deep-link", "updater")

  std::vector<std::string> deep_link_schemes() const;
  std::string updater_endpoint() const;
  std::string updater_pubkey() const;
  std::string updater_install_mode() const;
};

// The configuration of this build.
AppConfig built_in_config();

// The file name a sidecar is found under beside the running executable: its last path segment
// ("sidecars/zuvi-engine" -> "zuvi-engine"; no ".exe" on this platform).
std::string sidecar_file_name(std::string_view sidecar);

}  // namespace zuvi::context

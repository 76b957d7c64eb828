/*
 * Holds the app's built-in configuration as code and reads plugin settings back out of it.
 * built_in_config fills identity, windows, frontend, sidecars and plugin settings, taking the
 * version, development server address and updater values from the build configuration; the
 * AppConfig getters look up the plugin entries by key.
 */
#include "context/app_config.h"

#include "context/build_config.h"

namespace zuvi::context {

namespace {

WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.title = "Zuvi";
  window.width = 1440;
  window.height = 900;  // the setup hook maximises it right after
  window.min_width = 960;
  window.min_height = 640;
  window.decorations = false;
  window.drag_drop_enabled = false;
  window.background_color = Rgba8{5, 5, 8, 255};  // #050508, painted before the page draws
  window.allow_link_preview = true;
  return window;
}

}  // namespace

AppConfig built_in_config() {
  AppConfig config;
  const std::string version(build_config::kVersion);
  // The identifier also names the app's folder under the XDG data home, so changing it points the
  // app at a different folder.
  config.identity = {"Zuvi", version, "com.tovu.desktop"};
  config.package = {"Zuvi", version, "Zuvi", "Zuvi desktop shell", "tovu-desktop"};
  config.windows = {main_window()};
  config.frontend = {build_config::kFrontendDevServer ? FrontendKind::DevServer : FrontendKind::Embedded,
                     std::string(build_config::kDevServerUrl)};
  config.bundle_icons = {"icons/icon.png",        "icons/32x32.png", "icons/128x128.png",
                         "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  config.sidecars = {"sidecars/zuvi-engine", "sidecars/zuvi-daemon", "sidecars/zuvi", "sidecars/zad",
                     "sidecars/oauth-worker"};
  // The getters below look these keys up with at(), which throws on a missing one, so renaming a
  // key here means changing its getter too; endpoints is a list because updater_endpoint takes
  // element 0.
  config.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {"zuvi", "tovu"}}}}}},
      {"updater",
       {{"endpoints", {std::string(build_config::kUpdaterEndpoint)}},
        {"pubkey", std::string(build_config::kUpdaterPubkey)},
        {"windows", {{"installMode", "passive"}}}}},
  };
  return config;
}

std::vector<std::string> AppConfig::deep_link_schemes() const {
  return plugins.at("deep-link").at("desktop").at("schemes").get<std::vector<std::string>>();
}

std::string AppConfig::updater_endpoint() const { return plugins.at("updater").at("endpoints").at(0).get<std::string>(); }

std::string AppConfig::updater_pubkey() const { return plugins.at("updater").at("pubkey").get<std::string>(); }

std::string AppConfig::updater_install_mode() const {
  return plugins.at("updater").at("windows").at("installMode").get<std::string>();
}

// Takes what follows the last slash: "sidecars/zuvi-engine" gives "zuvi-engine", and a name
// without a slash comes back whole.
std::string sidecar_file_name(std::string_view sidecar) {
  const auto slash = sidecar.rfind('/');
  return std::string(slash == std::string_view::npos ? sidecar : sidecar.substr(slash + 1));
}

}  // namespace zuvi::context

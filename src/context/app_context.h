#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.h"
#include "context/asset_table.h"
#include "context/capability_grant.h"
#include "framework/semver.h"
#include "context/window_icon.h"
#include "framework/result.h"

namespace zuvi::context {

// The origin the application's pages are served on.
inline constexpr std::string_view kAppOrigin = "zuvi-desktop://localhost";

// Everything the framework is built from: configuration, grant, asset table and window icon.
// Built once at start-up (on a thread of its own, see the start-up sequence); read-only after,
// except that start-up fills `main_window().additional_browser_args` before windows exist.
struct AppContext {
  AppConfig config;
  framework::SemVer version;  // parsed from the configuration's version
  std::shared_ptr<const CapabilityGrant> grant;
  const AssetTable* assets = nullptr;
  const WindowIcon* icon = nullptr;
  std::string dev_server_origin;  // origin of the development server URL

  WindowConfig& main_window() { return config.windows.front(); }
  // Origins whose pages count as the application's own: the app origin, and the development
  // server in development builds.
  std::vector<std::string> app_origins() const;
  // Where the main window's pages come from: the app origin, or the dev server in dev builds.
  std::string page_origin() const;
};

// Assembles the context from `config`. Parses the version, the grant's window patterns and the
// development server URL; a failure is a fault of the build and its text says which value.
framework::Result<AppContext> build_app_context(AppConfig config = built_in_config(),
                                                std::span<const std::string_view> window_patterns = kGrantWindows);

}  // namespace zuvi::context

#pragma once

#include <string_view>

namespace zuvi::framework {

// The start-up splash a backend may play in a view of its own laid over a window's page (a web
// process of its own, so the clip's media stack leaves with it). The page asks with
// "plugin:startup-splash|show"; the view's page, an app page under this web view label in the
// page's window, may only say "plugin:startup-splash|ended".
inline constexpr std::string_view kStartupSplashGroup = "startup-splash";
inline constexpr std::string_view kStartupSplashViewLabel = "startup-splash";

}  // namespace zuvi::framework

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/window.h"

namespace zuvi::core {

inline constexpr std::string_view kMediaSwitch = "--use-fake-ui-for-media-stream";
inline constexpr std::string_view kAntiThrottlingSwitches =
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows";
inline constexpr std::string_view kDefaultMainBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

enum class EnvFlag { On, Off, Undecided };

// "true" (any ASCII case) or "1" is on, "false" or "0" off, after trimming; anything else,
// unset or not valid UTF-8 is undecided.
EnvFlag parse_env_flag(const std::optional<std::string>& value);
EnvFlag env_flag(const char* variable);

// ZUVI_WEBVIEW_ANTI_THROTTLING, or ZUVI_APP_DEBUG_RUNTIME when that is undecided.
bool anti_throttling_enabled();

// Adds the media switch (and the anti-throttling switches when asked for) and the proxy
// arguments to window "main"'s browser arguments, in place, and returns its new value: the value
// of ShellBrowserArguments. None when there is no window "main".
// Works on any window list whose entries have `label` and `additional_browser_args`.
template <typename WindowList>
std::optional<std::string> compose_browser_arguments(const std::optional<std::string>& proxy_arguments,
                                                     WindowList& windows,
                                                     bool anti_throttling = anti_throttling_enabled());

// The same for one window's arguments.
std::optional<std::string> compose_window_browser_arguments(
    const std::optional<std::string>& proxy_arguments, std::optional<std::string>& window_arguments,
    bool anti_throttling);

template <typename WindowList>
std::optional<std::string> compose_browser_arguments(const std::optional<std::string>& proxy_arguments,
                                                     WindowList& windows, bool anti_throttling) {
  for (auto& window : windows) {
    if (window.label == "main")
      return compose_window_browser_arguments(proxy_arguments, window.additional_browser_args, anti_throttling);
  }
  return std::nullopt;
}

}  // namespace zuvi::core

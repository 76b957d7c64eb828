#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuvi::platform::gtk {

// Proxy settings in the form WebKit takes them.
struct ProxyConfig {
  std::string default_proxy;                                  // e.g. "http://127.0.0.1:7890"; may be empty
  std::vector<std::pair<std::string, std::string>> per_scheme;  // URL scheme -> proxy URI
  std::vector<std::string> ignore_hosts;
  bool operator==(const ProxyConfig&) const = default;
};

// The browser switches the shell composes (Chromium-style, space separated) translated into what
// WebKitGTK has an equivalent for. Switches without one are ignored.
struct BrowserSwitches {
  bool has_proxy = false;
  ProxyConfig proxy;
  bool autoplay_without_gesture = false;  // --autoplay-policy=no-user-gesture-required
  bool grant_media_without_prompt = false;  // --use-fake-ui-for-media-stream
};

BrowserSwitches parse_browser_switches(std::string_view text);

}  // namespace zuvi::platform::gtk

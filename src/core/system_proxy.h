#pragma once

#include <optional>
#include <string>

namespace zuvi::core {

// The user's system proxy as read once at start-up. Texts are kept as read (untrimmed); every
// use trims again. A text is present only when it is not blank.
struct SystemProxySettings {
  bool enabled = false;
  std::optional<std::string> proxy_server;     // "scheme=host:port;…" or "host:port"
  std::optional<std::string> auto_config_url;
  std::optional<std::string> proxy_override;   // bypass entries joined with ";"
};

// The desktop's proxy settings when the user has chosen a mode, else the proxy variables.
SystemProxySettings read_system_proxy();

// The desktop's settings (GSettings "org.gnome.system.proxy" and its http, https and socks
// children), read the way GIO's own resolver reads them:
//   mode "none"   -> disabled;
//   mode "auto"   -> the auto-configuration URL ("wpad://" when blank: GIO then looks one up);
//   mode "manual" -> "http=h:p;https=h:p;socks=h:p" of the children whose host is not blank,
//                    and "ignore-hosts" as the bypass list.
// None when the schema is not installed or the user never chose a mode.
std::optional<SystemProxySettings> proxy_from_desktop_settings();

// http_proxy / https_proxy (lower case first) become "http=…;https=…" and no_proxy the bypass
// list; nothing set means disabled.
SystemProxySettings proxy_from_environment();

}  // namespace zuvi::core

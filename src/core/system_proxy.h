#pragma once

#include <optional>
#include <string>

#include "framework/registry_store.h"

namespace zuvi::core {

// The user's system proxy as read once at start-up. Texts are kept as read (untrimmed); every
// use trims again. A text is present only when it is not blank.
struct SystemProxySettings {
  bool enabled = false;
  std::optional<std::string> proxy_server;
  std::optional<std::string> auto_config_url;
  std::optional<std::string> proxy_override;
};

// The key the proxy values live under.
inline constexpr const char* kInternetSettingsKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// ProxyEnable, ProxyServer, AutoConfigURL and ProxyOverride of the Internet Settings key.
// When the store has no such key, the conventional variables of this platform stand in:
// http_proxy / https_proxy (lower case first) become "http=…;https=…" and no_proxy becomes the
// bypass list.
SystemProxySettings read_system_proxy(const framework::RegistryStore& store);

// The same from the store alone (every field absent when the key cannot be opened).
SystemProxySettings read_registry_proxy(const framework::RegistryStore& store);
// The same from http_proxy / https_proxy / no_proxy alone.
SystemProxySettings proxy_from_environment();

}  // namespace zuvi::core

#include "core/system_proxy.h"

#include <cstdlib>
#include <string_view>

#include "state/unicode_text.h"

namespace zuvi::core {

using framework::RegistryType;
using framework::RegistryValue;

namespace {

// A 32-bit number that is not 0; every other type gives false.
bool read_enable(const std::optional<RegistryValue>& value) {
  if (!value) return false;
  if (value->type == RegistryType::Dword || value->type == RegistryType::DwordBigEndian)
    return value->number != 0;
  return false;
}

std::optional<std::string> read_text(const std::optional<RegistryValue>& value) {
  if (!value) return std::nullopt;
  std::string text;
  switch (value->type) {
    case RegistryType::String:
    case RegistryType::ExpandString: text = value->text; break;
    case RegistryType::MultiString:
      for (std::size_t i = 0; i < value->strings.size(); ++i) {
        if (i > 0) text += '\n';
        text += value->strings[i];
      }
      break;
    default: return std::nullopt;
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (state::trim_unicode_whitespace(text).empty()) return std::nullopt;
  return text;
}

std::optional<std::string> first_env(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    const char* value = std::getenv(name);
    if (value && !state::trim_unicode_whitespace(value).empty()) return std::string(value);
  }
  return std::nullopt;
}

// "http://user:pw@127.0.0.1:7890/" -> "127.0.0.1:7890".
std::string proxy_address(std::string_view url) {
  url = state::trim_unicode_whitespace(url);
  if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos)
    url.remove_prefix(scheme_end + 3);
  url = url.substr(0, url.find('/'));
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

}  // namespace

SystemProxySettings read_registry_proxy(const framework::RegistryStore& store) {
  SystemProxySettings settings;
  if (!store.has_key(kInternetSettingsKey)) return settings;
  settings.enabled = read_enable(store.get(kInternetSettingsKey, "ProxyEnable"));
  settings.proxy_server = read_text(store.get(kInternetSettingsKey, "ProxyServer"));
  settings.auto_config_url = read_text(store.get(kInternetSettingsKey, "AutoConfigURL"));
  settings.proxy_override = read_text(store.get(kInternetSettingsKey, "ProxyOverride"));
  return settings;
}

SystemProxySettings proxy_from_environment() {
  SystemProxySettings settings;
  std::string server;
  const auto add = [&](const char* scheme, const std::optional<std::string>& url) {
    if (!url) return;
    const std::string address = proxy_address(*url);
    if (address.empty()) return;
    if (!server.empty()) server += ';';
    server += std::string(scheme) + "=" + address;
  };
  add("http", first_env("http_proxy", "HTTP_PROXY"));
  add("https", first_env("https_proxy", "HTTPS_PROXY"));
  if (server.empty()) return settings;
  settings.enabled = true;
  settings.proxy_server = server;
  if (auto bypass = first_env("no_proxy", "NO_PROXY")) {
    for (char& c : *bypass) {
      if (c == ',') c = ';';
    }
    settings.proxy_override = bypass;
  }
  return settings;
}

SystemProxySettings read_system_proxy(const framework::RegistryStore& store) {
  if (store.has_key(kInternetSettingsKey)) return read_registry_proxy(store);
  return proxy_from_environment();
}

}  // namespace zuvi::core

/*
 * Builds one SystemProxySettings from two sources: the desktop's GSettings first, then the proxy
 * environment variables. The desktop reader answers nothing only when its schema is not found or
 * the user never set a mode, and only then is the environment consulted. Both sources reduce
 * manual proxies to "scheme=host:port" entries joined with ";", and bypass lists are joined with
 * ";" too. No state is kept between calls.
 */
#include "core/system_proxy.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "state/unicode_text.h"

namespace zuvi::core {

namespace {

// A blank lower-case variable counts as unset, so the upper-case one still gets its turn. The
// value comes back untrimmed.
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
  // The bypass list counts only once a proxy was found. "localhost,.lan" becomes "localhost;.lan".
  if (auto bypass = first_env("no_proxy", "NO_PROXY")) {
    for (char& c : *bypass) {
      if (c == ',') c = ';';
    }
    settings.proxy_override = bypass;
  }
  return settings;
}

namespace {

using SettingsPtr = std::unique_ptr<GSettings, decltype(&g_object_unref)>;

SettingsPtr child_settings(const char* schema_id) {
  return SettingsPtr(G_SETTINGS(g_settings_new(schema_id)), &g_object_unref);
}

// Takes ownership: GSettings hands out a newly allocated string, which is copied and freed here.
// Null gives an empty string.
std::string owned_string(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// "host:port" of one manual child, or nothing when its host is blank or its port unusable.
std::optional<std::string> manual_address(const char* schema_id) {
  auto settings = child_settings(schema_id);
  const std::string host = owned_string(g_settings_get_string(settings.get(), "host"));
  const int port = g_settings_get_int(settings.get(), "port");
  if (state::trim_unicode_whitespace(host).empty() || port <= 0 || port > 65535) return std::nullopt;
  const std::string trimmed(state::trim_unicode_whitespace(host));
  // An IPv6 literal is bracketed so that the port stays separable.
  const bool ipv6 = trimmed.find(':') != std::string::npos && trimmed.front() != '[';
  // "::1" with port 8080 gives "[::1]:8080"; a host that already starts with "[" is left as it is.
  return fmt::format("{}{}{}:{}", ipv6 ? "[" : "", trimmed, ipv6 ? "]" : "", port);
}

}  // namespace

std::optional<SystemProxySettings> proxy_from_desktop_settings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (!schema) return std::nullopt;  // g_settings_new would abort on a missing schema
  g_settings_schema_unref(schema);
  auto proxy = child_settings("org.gnome.system.proxy");
  // g_settings_get_string would return the schema's default for an untouched key, so only the user
  // value tells whether a mode was chosen. The returned variant is owned here and must be
  // released.
  if (GVariant* chosen = g_settings_get_user_value(proxy.get(), "mode")) {
    g_variant_unref(chosen);
  } else {
    return std::nullopt;
  }

  SystemProxySettings settings;
  const std::string mode = owned_string(g_settings_get_string(proxy.get(), "mode"));
  if (mode == "auto") {
    settings.enabled = true;
    const std::string url = owned_string(g_settings_get_string(proxy.get(), "autoconfig-url"));
    settings.auto_config_url = state::trim_unicode_whitespace(url).empty() ? std::string("wpad://") : url;
  } else if (mode == "manual") {
    settings.enabled = true;
    std::string server;
    for (const auto& [scheme, schema_id] : {std::pair{"http", "org.gnome.system.proxy.http"},
                                            std::pair{"https", "org.gnome.system.proxy.https"},
                                            std::pair{"socks", "org.gnome.system.proxy.socks"}}) {
      if (auto address = manual_address(schema_id)) {
        if (!server.empty()) server += ';';
        server += fmt::format("{}={}", scheme, *address);
      }
    }
    if (!server.empty()) settings.proxy_server = server;
    gchar** hosts = g_settings_get_strv(proxy.get(), "ignore-hosts");
    std::string bypass;
    for (gchar** host = hosts; host && *host; ++host) {
      if (state::trim_unicode_whitespace(*host).empty()) continue;
      if (!bypass.empty()) bypass += ';';
      bypass += *host;
    }
    g_strfreev(hosts);
    if (!bypass.empty()) settings.proxy_override = bypass;
  }
  // Mode "none" matches neither branch and arrives here with enabled still false; that is an
  // answer, so read_system_proxy does not ask the environment.
  return settings;
}

SystemProxySettings read_system_proxy() {
  if (auto desktop = proxy_from_desktop_settings()) return *desktop;
  return proxy_from_environment();
}

}  // namespace zuvi::core

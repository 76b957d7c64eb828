// The desktop's proxy settings through GIO's in-memory settings backend (set by the test's
// environment), then the proxy variables when the user never chose a mode.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <memory>

#include "core/proxy_bypass.h"
#include "core/system_proxy.h"
#include "scoped_env.h"

using namespace zuvi::core;

namespace {

using SettingsPtr = std::unique_ptr<GSettings, decltype(&g_object_unref)>;

SettingsPtr settings(const char* schema) { return SettingsPtr(g_settings_new(schema), &g_object_unref); }

// Every key of the proxy schemas back to "never set by the user".
void reset_proxy_settings() {
  for (const char* schema : {"org.gnome.system.proxy", "org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
                             "org.gnome.system.proxy.socks"}) {
    auto s = settings(schema);
    GSettingsSchema* described = nullptr;
    g_object_get(s.get(), "settings-schema", &described, nullptr);
    gchar** keys = g_settings_schema_list_keys(described);
    for (gchar** key = keys; *key; ++key) g_settings_reset(s.get(), *key);
    g_strfreev(keys);
    g_settings_schema_unref(described);
  }
}

class DesktopProxySettings : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);  // before the first settings object of the process
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    // gsettings-desktop-schemas, which scripts/install-deps.sh installs: without it the test fails.
    ASSERT_NE(schema, nullptr) << "the desktop proxy schema org.gnome.system.proxy is not installed";
    g_settings_schema_unref(schema);
    reset_proxy_settings();
    env_.set("http_proxy", "http://u:p@127.0.0.1:7890/").set("https_proxy", "127.0.0.1:7891")
        .set("no_proxy", "localhost,.corp").unset("HTTP_PROXY").unset("HTTPS_PROXY").unset("NO_PROXY");
  }
  void TearDown() override { reset_proxy_settings(); }
  ScopedEnv env_;
};

TEST_F(DesktopProxySettings, ManualHostsAndIgnoreListGiveTheServerAndBypassList) {
  auto proxy = settings("org.gnome.system.proxy");
  auto http = settings("org.gnome.system.proxy.http");
  auto socks = settings("org.gnome.system.proxy.socks");
  g_settings_set_string(proxy.get(), "mode", "manual");
  g_settings_set_string(http.get(), "host", "127.0.0.1");
  g_settings_set_int(http.get(), "port", 7890);
  g_settings_set_string(socks.get(), "host", "::1");
  g_settings_set_int(socks.get(), "port", 1080);
  const gchar* ignored[] = {"<local>", " ", "*.corp", nullptr};
  g_settings_set_strv(proxy.get(), "ignore-hosts", ignored);

  const auto read = read_system_proxy();
  EXPECT_TRUE(read.enabled);
  // https has no host: left out, as GIO's resolver leaves it out.
  EXPECT_EQ(read.proxy_server, "http=127.0.0.1:7890;socks=[::1]:1080");
  EXPECT_EQ(read.auto_config_url, std::nullopt);
  EXPECT_EQ(read.proxy_override, "<local>;*.corp");

  // Both entries are loopback, so the cloud host that answers is bypassed before the user's list.
  class Up final : public EndpointProber {
  public:
    bool reachable(const std::string&, std::uint16_t, std::chrono::milliseconds) override { return true; }
  };
  const auto arguments = build_proxy_arguments(read, {{"account.example.com", 443}}, std::make_shared<Up>());
  EXPECT_EQ(arguments, "--proxy-server=http=127.0.0.1:7890;socks=[::1]:1080 "
                       "--proxy-bypass-list=account.example.com;<local>;*.corp");

  // A manual mode without any host gives no server, so no proxy arguments at all.
  g_settings_reset(http.get(), "host");
  g_settings_reset(socks.get(), "host");
  EXPECT_EQ(read_system_proxy().proxy_server, std::nullopt);
}

TEST_F(DesktopProxySettings, ModesNoneAndAutoAndAnUnsetModeFallBackToTheVariables) {
  // Never chosen: the variables stand in.
  auto read = read_system_proxy();
  EXPECT_TRUE(read.enabled);
  EXPECT_EQ(read.proxy_server, "http=127.0.0.1:7890;https=127.0.0.1:7891");
  EXPECT_EQ(read.proxy_override, "localhost;.corp");

  auto proxy = settings("org.gnome.system.proxy");
  g_settings_set_string(proxy.get(), "mode", "none");
  read = read_system_proxy();  // chosen "none": the variables are not consulted
  EXPECT_FALSE(read.enabled);
  EXPECT_EQ(read.proxy_server, std::nullopt);
  EXPECT_EQ(read.proxy_override, std::nullopt);

  g_settings_set_string(proxy.get(), "mode", "auto");
  g_settings_set_string(proxy.get(), "autoconfig-url", "http://127.0.0.1/proxy.pac");
  read = read_system_proxy();
  EXPECT_TRUE(read.enabled);
  EXPECT_EQ(read.auto_config_url, "http://127.0.0.1/proxy.pac");
  g_settings_set_string(proxy.get(), "autoconfig-url", " ");
  EXPECT_EQ(read_system_proxy().auto_config_url, "wpad://");  // GIO looks the script up itself
}

TEST(ProxyVariables, NothingSetMeansDisabled) {
  ScopedEnv env;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
    env.unset(name);
  const auto read = proxy_from_environment();
  EXPECT_FALSE(read.enabled);
  EXPECT_EQ(read.proxy_server, std::nullopt);
}

}  // namespace

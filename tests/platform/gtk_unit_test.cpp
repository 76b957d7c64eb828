#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/gtk/browser_switches.h"
#include "platform/gtk/desktop_entry.h"
#include "tests/platform/gtk_test_support.h"

namespace zuvi::test {
namespace {

using platform::gtk::parse_browser_switches;
using platform::gtk::ProxyConfig;

TEST(BrowserSwitches, TranslatesProxyAutoplayAndMediaSwitches) {
  const auto all = parse_browser_switches(
      "--disable-features=msWebOOUI,msPdfOOUI --autoplay-policy=no-user-gesture-required "
      "--use-fake-ui-for-media-stream --proxy-server=127.0.0.1:7890 "
      "--proxy-bypass-list=account.example.com;server.example.com;<local>");
  EXPECT_TRUE(all.autoplay_without_gesture);
  EXPECT_TRUE(all.grant_media_without_prompt);
  ASSERT_TRUE(all.has_proxy);
  EXPECT_EQ(all.proxy, (ProxyConfig{"http://127.0.0.1:7890",
                                    {},
                                    {"account.example.com", "server.example.com", "localhost", "127.0.0.0/8", "::1"}}));

  const auto per_scheme = parse_browser_switches("--proxy-server=http=127.0.0.1:1;https=127.0.0.1:2;socks=127.0.0.1:3");
  EXPECT_EQ(per_scheme.proxy, (ProxyConfig{"socks://127.0.0.1:3",
                                           {{"http", "http://127.0.0.1:1"}, {"https", "http://127.0.0.1:2"}},
                                           {}}));

  // No usable proxy: no proxy settings at all (the system's stay in force), bypass list dropped.
  for (const char* text : {"", "--proxy-server=", "--proxy-server==x;http= --proxy-bypass-list=a", "--other"}) {
    const auto none = parse_browser_switches(text);
    EXPECT_FALSE(none.has_proxy) << text;
    EXPECT_TRUE(none.proxy.ignore_hosts.empty()) << text;
  }
}

TEST(DesktopEntry, QuotesExecArgumentsAsDesktopEntriesRequire) {
  using platform::gtk::quote_exec_argument;
  EXPECT_EQ(quote_exec_argument("/opt/zuvi/zuvi-desktop"), "/opt/zuvi/zuvi-desktop");
  EXPECT_EQ(quote_exec_argument("/home/a b/zuvi"), "\"/home/a b/zuvi\"");
  EXPECT_EQ(quote_exec_argument("/x/100%/z"), "/x/100%%/z");
  EXPECT_EQ(quote_exec_argument("/x/$HOME"), "\"/x/\\\\$HOME\"");
  EXPECT_EQ(quote_exec_argument("/x/a\\b"), "\"/x/a\\\\\\\\b\"");
  EXPECT_EQ(quote_exec_argument("/x/\"q\""), "\"/x/\\\\\"q\\\\\"\"");
}

TEST(DesktopEntry, WrittenOnFirstRunAndAgainOnlyWhenTheExecutableMoves) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  platform::gtk::DesktopEntryOptions options;
  options.executable = "/opt/zuvi/zuvi-desktop";
  options.applications_dir = dir.path() / "data" / "applications";

  ASSERT_EQ(platform::gtk::install_desktop_entry(options), true);
  EXPECT_EQ(platform::gtk::install_desktop_entry(options), false);
  std::ifstream file(options.applications_dir / "zuvi-desktop.desktop");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("Exec=/opt/zuvi/zuvi-desktop %u\n"), std::string::npos);
  EXPECT_NE(text.str().find("MimeType=x-scheme-handler/zuvi;x-scheme-handler/tovu;\n"), std::string::npos);

  options.executable = "/usr/local/bin/zuvi-desktop";
  EXPECT_EQ(platform::gtk::install_desktop_entry(options), true);
}

}  // namespace
}  // namespace zuvi::test

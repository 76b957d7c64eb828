/*
 * Checks how the command line for the main window's browser is put together from the window's own
 * arguments, optional anti-throttling switches, a media switch and proxy settings. One function
 * composes the text for a single window; another finds the main window in a list, stores the text
 * there and returns it. The environment variables that turn anti-throttling on are tested last.
 */
#include <gtest/gtest.h>

#include "core/browser_arguments.h"
#include "core/proxy_bypass.h"
#include "scoped_env.h"

using namespace zuvi::core;
using zuvi::framework::WindowOptions;

namespace {
// Puts the main window second, so code that took the first window instead of searching by label
// would fail.
std::vector<WindowOptions> built_in_windows() {
  WindowOptions main;
  main.label = "main";
  WindowOptions other;
  other.label = "other";
  return {other, main};
}
}  // namespace

TEST(ComposeBrowserArguments, DefaultMainWindowGetsTheDefaultBaseAndTheMediaSwitch) {
  auto windows = built_in_windows();
  const auto result = compose_browser_arguments(std::nullopt, windows, false);
  const std::string expected =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
      "--autoplay-policy=no-user-gesture-required --use-fake-ui-for-media-stream";
  // 105 is the length of the default base alone; the media switch in the expected text is added
  // after it.
  EXPECT_EQ(kDefaultMainBrowserArguments.size(), 105u);
  EXPECT_EQ(result, expected);
  EXPECT_EQ(windows[1].additional_browser_args, expected);
  EXPECT_EQ(windows[0].additional_browser_args, std::nullopt);
}

TEST(ComposeBrowserArguments, OwnArgumentsSwitchesAndProxyAreJoinedWithSingleSpaces) {
  std::optional<std::string> own = "--own-switch \t ";
  // Trailing blanks of the own arguments are trimmed before joining, and the proxy switches come
  // last.
  EXPECT_EQ(compose_window_browser_arguments("--proxy-server=a --proxy-bypass-list=b", own, true),
            "--own-switch --disable-background-timer-throttling --disable-renderer-backgrounding "
            "--disable-backgrounding-occluded-windows --use-fake-ui-for-media-stream "
            "--proxy-server=a --proxy-bypass-list=b");
  // Blank arguments and a blank proxy text add nothing, not even a stray space.
  std::optional<std::string> blank = "   ";
  EXPECT_EQ(compose_window_browser_arguments("  ", blank, false), "--use-fake-ui-for-media-stream");

  std::vector<WindowOptions> no_main(1);
  // Labels are compared with case, so "Main" is not the main window and the list stays unchanged.
  no_main[0].label = "Main";
  EXPECT_EQ(compose_browser_arguments(std::nullopt, no_main, false), std::nullopt);
  EXPECT_EQ(no_main[0].additional_browser_args, std::nullopt);

  std::optional<std::string> none;
  const auto composed = compose_window_browser_arguments(
      "--proxy-server=http=127.0.0.1:1;https=127.0.0.1:2 --proxy-bypass-list=a.example;<local>", none,
      false);
  // Parses the composed text back to show that the semicolons and the inner "=" of the proxy
  // values survive.
  const auto switches = parse_proxy_switches(composed.value());
  ASSERT_TRUE(switches);
  EXPECT_EQ(switches->proxy_server, "http=127.0.0.1:1;https=127.0.0.1:2");
  EXPECT_EQ(switches->bypass_list, "a.example;<local>");
}

TEST(AntiThrottling, FirstVariableDecidesUnlessUndecided) {
  struct Case {
    std::optional<std::string> anti_throttling;
    std::optional<std::string> debug_runtime;
    bool expected;
  };
  // Values are trimmed and compared without regard to case, as " TRUE " shows. "0" is a decision,
  // so the second variable's "true" is not consulted; "yes" is not, and the lone byte FF after it
  // settles nothing either, which leaves false.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {"off", "1", true},  // "off" is undecided
      {"0", "true", false},
      {" TRUE ", std::nullopt, true},
      {std::nullopt, "False", false},
      {"yes", "\xFF", false},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    // Both variables are set or unset in each case, so a value from the surrounding environment
    // cannot decide the result.
    if (c.anti_throttling) env.set("ZUVI_WEBVIEW_ANTI_THROTTLING", *c.anti_throttling);
    else env.unset("ZUVI_WEBVIEW_ANTI_THROTTLING");
    if (c.debug_runtime) env.set("ZUVI_APP_DEBUG_RUNTIME", *c.debug_runtime);
    else env.unset("ZUVI_APP_DEBUG_RUNTIME");
    EXPECT_EQ(anti_throttling_enabled(), c.expected)
        << c.anti_throttling.value_or("<unset>") << " / " << c.debug_runtime.value_or("<unset>");
  }
}

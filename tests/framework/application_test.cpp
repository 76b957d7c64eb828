/*
 * Checks the text rules that tell the app's own pages from other URLs, and the life of windows on
 * the headless backend. The window test installs its event handler before it creates a window,
 * then closes and queries windows and compares the recorded events with the expected order.
 */
#include <gtest/gtest.h>

#include "framework/application.h"
#include "platform/headless/headless_application.h"

using namespace zuvi::framework;
using zuvi::platform::headless::HeadlessApplication;

TEST(AppOrigin, MatchesOnlyTheOriginItself) {
  const std::string origin = "zuvi-desktop://localhost";
  struct Case {
    const char* url;
    // A bare prefix test would accept "localhost.evil.test" and "localhost:8080". In the accepted
    // cases the origin is followed by nothing, "/" or "#", and letter case is ignored.
    bool on;
  } cases[] = {
      {"zuvi-desktop://localhost", true},
      {"zuvi-desktop://localhost/", true},
      {"zuvi-desktop://localhost/index.html?popout-window=x", true},
      {"ZUVI-DESKTOP://LOCALHOST/a", true},
      {"zuvi-desktop://localhost#x", true},
      {"zuvi-desktop://localhost.evil.test/", false},
      {"zuvi-desktop://localhost:8080/", false},
      {"zuvi-desktop://localhos", false},
      {"http://127.0.0.1:5231/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_on_origin(c.url, origin), c.on) << c.url;
}

TEST(AppOrigin, ResolvesPagesAndKeepsAbsoluteUrls) {
  EXPECT_EQ(resolve_app_url("zuvi-desktop://localhost", "index.html?popout-window=a"),
            "zuvi-desktop://localhost/index.html?popout-window=a");
  // A leading slash in the page is not doubled: both spellings give the same URL.
  EXPECT_EQ(resolve_app_url("zuvi-desktop://localhost", "/index.html"), "zuvi-desktop://localhost/index.html");
  EXPECT_EQ(resolve_app_url("zuvi-desktop://localhost", ""), "zuvi-desktop://localhost/");
  EXPECT_EQ(resolve_app_url("zuvi-desktop://localhost", "http://127.0.0.1:9/x"), "http://127.0.0.1:9/x");
  // A scheme alone makes a URL absolute, even without "//".
  EXPECT_EQ(resolve_app_url("zuvi-desktop://localhost", "a:b"), "a:b");
}

TEST(HeadlessWindows, CloseRequestsCanBePreventedAndDestroyedWindowsFailCleanly) {
  HeadlessApplication app;
  std::vector<std::pair<std::string, WindowEventKind>> seen;
  app.windows().set_window_event_handler([&](Window& window, WindowEvent& event) {
    seen.emplace_back(window.label(), event.kind);
    // The event comes by reference, so the handler's veto reaches the code that closes the window.
    // Only "main" is kept open.
    if (event.kind == WindowEventKind::CloseRequested && window.label() == "main") event.prevent_close();
  });
  WindowOptions options;
  options.label = "main";
  auto main = app.windows().create_window(options);
  ASSERT_TRUE(main);
  EXPECT_EQ(app.windows().create_window(options).error().message, "a window with label main already exists");
  options.label = "popout:a";
  auto popout = app.windows().create_window(options);
  ASSERT_TRUE(popout);

  // close() succeeds even when the handler prevents it: the result tells that the request was
  // made, not that the window is gone.
  ASSERT_TRUE((*main)->close());
  EXPECT_TRUE((*main)->alive());
  // Nothing prevents this one, so the window is already destroyed when close() returns, without
  // running the loop.
  ASSERT_TRUE((*popout)->close());
  EXPECT_FALSE((*popout)->alive());
  EXPECT_EQ(app.windows().get_window("popout:a"), nullptr);
  EXPECT_EQ(app.windows().windows().size(), 1u);
  // The handle outlives its window, and calls through it answer an error.
  auto late = (*popout)->show();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(late.error().message, "window destroyed");

  // "main" has no Destroyed entry because its close was prevented, and the refused duplicate and
  // the late show() add no events.
  const std::vector<std::pair<std::string, WindowEventKind>> expected{
      {"main", WindowEventKind::CloseRequested},
      {"popout:a", WindowEventKind::CloseRequested},
      {"popout:a", WindowEventKind::Destroyed},
  };
  EXPECT_EQ(seen, expected);
}

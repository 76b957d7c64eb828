/*
 * Follows links and notifications from raw text to what the page and the windows see. Links are
 * parsed, announced as events and kept in PendingDeepLinks until a command takes them, whether
 * they arrive directly or in the arguments of a second instance. Toast tests check the XML text
 * first, then what a click on a shown notification does. Tests hide the main window beforehand
 * wherever they check whether an action brings it forward.
 */
#include <gtest/gtest.h>

#include "dispatcher_fixture.h"

using namespace zuvi::core;

TEST(DeepLinks, SignInCallbackStateIsDecodedFromTheFirstStateParameter) {
  struct Case {
    const char* link;
    std::optional<std::string> state;
  };
  // A missing parameter gives nullopt, while "state" with or without "=" gives an empty string.
  // The query starts at the first "?", even behind a "#", and a "#" after it ends the value. Names
  // are decoded before the comparison, so st%61te matches, but letter case counts.
  const Case cases[] = {
      {"zuvi://auth/callback?code=1&state=abc%20d#x", "abc d"},
      {"zuvi://auth/callback?state=a+b", "a b"},
      {"zuvi://auth/callback?x=1", std::nullopt},
      {"zuvi://auth/callback", std::nullopt},
      {"zuvi://auth/callback?state=", ""},
      {"zuvi://auth/callback#f?state=1", "1"},
      {"zuvi://auth/callback?STATE=1", std::nullopt},
      {"zuvi://auth/callback?st%61te=q", "q"},
      {"zuvi://auth/callback?state=1&state=2", "1"},
      {"zuvi://auth/callback?state", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(auth_callback_state(c.link), c.state) << c.link;

  // Malformed escapes stay as they are: %41 turns into A, while %zz and the lone % are copied. A
  // sign is no hex digit, so %+A is kept too.
  EXPECT_EQ(decode_query_component("%41%zz%"), "A%zz%");
  EXPECT_EQ(decode_query_component("%4"), "%4");
  EXPECT_EQ(decode_query_component("%+A"), "%+A");
  // The byte FF cannot occur in UTF-8 and becomes U+FFFD, whose encoding is EF BF BD; the three
  // escapes in the next check form one valid character.
  EXPECT_EQ(decode_query_component("%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_query_component("%E4%BD%A0"), "你");
}

TEST(DeepLinks, LinksAreClassifiedStoredOnceAndTakenOnce) {
  DispatcherFixture f;
  auto main = f.open_window("main");
  ASSERT_TRUE(main->hide());
  auto& pending = f.states.state<PendingDeepLinks>();
  std::vector<std::pair<std::string, nlohmann::json>> events;
  f.app.event_bus.listen("zuvi://desktop-deep-link", [&](const nlohmann::json& p) { events.emplace_back("link", p); });
  f.app.event_bus.listen("zuvi://desktop-auth-callback", [&](const nlohmann::json& p) { events.emplace_back("auth", p); });

  // The scheme match here is case-sensitive and needs the full "://". An ignored link neither
  // emits an event nor shows the window.
  for (const char* ignored : {"ZUVI://x", "https://x", "zuvi:/"}) handle_deep_link(f.app, pending, ignored);
  f.app.event_loop.run_until_idle();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(*main->is_visible());

  // One letter short of the callback path, so it must go out as a plain link event and not as a
  // sign-in.
  handle_deep_link(f.app, pending, "zuvi://auth/callbac");  // 19 bytes: an ordinary link
  handle_deep_link(f.app, pending, "tovu://open/2");
  handle_deep_link(f.app, pending, "tovu://auth/callback?state=s1");
  f.app.event_loop.run_until_idle();
  EXPECT_TRUE(*main->is_visible());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].second, nlohmann::json({{"url", "tovu://auth/callback?state=s1"}, {"state", "s1"}}));

  // There is one slot for plain links: open/2 replaced the link before it, and taking it empties
  // the slot. The sign-in callback has a slot of its own and is still there afterwards.
  EXPECT_EQ(f.call("get_pending_deep_link"), nlohmann::json("tovu://open/2"));
  EXPECT_EQ(f.call("get_pending_deep_link"), nlohmann::json(nullptr));
  EXPECT_EQ(f.call("get_pending_auth_deep_link"),
            nlohmann::json({{"url", "tovu://auth/callback?state=s1"}, {"state", "s1"}}));
  EXPECT_EQ(f.call("get_pending_auth_deep_link"), nlohmann::json(nullptr));
}

TEST(SecondInstance, ForwardedLinksAreHandledOnceAndQuitEndsTheShell) {
  DispatcherFixture f;
  auto main = f.open_window("main");
  auto& pending = f.states.state<PendingDeepLinks>();
  std::vector<nlohmann::json> links;
  f.app.event_bus.listen("zuvi://desktop-deep-link", [&](const nlohmann::json& p) { links.push_back(p); });

  // The first argument is the program path, as in argv.
  on_second_instance(f.app, pending, {"/opt/zuvi/zuvi-desktop", "zuvi://open/1"});
  f.app.event_loop.run_until_idle();
  EXPECT_EQ(links, std::vector<nlohmann::json>{"zuvi://open/1"});  // once, not twice

  links.clear();
  on_second_instance(f.app, pending, {"/opt/zuvi/zuvi-desktop", "ZUVI://x"});
  on_second_instance(f.app, pending, {"/opt/zuvi/zuvi-desktop", "--flag", "zuvi://open/3"});
  f.app.event_loop.run_until_idle();
  EXPECT_EQ(links, (std::vector<nlohmann::json>{"zuvi://x", "zuvi://open/3"}));
  EXPECT_FALSE(f.app.event_loop.exited());

  // Hidden first, to show that a quit request ends the loop without bringing the window up.
  ASSERT_TRUE(main->hide());
  int exits = 0;
  f.app.event_loop.set_run_event_handler([&](zuvi::framework::RunEvent e) {
    if (e == zuvi::framework::RunEvent::Exit) ++exits;
  });
  on_second_instance(f.app, pending, {"/opt/zuvi/zuvi-desktop", "--zuvi-desktop-quit"});
  f.app.event_loop.run_until_idle();
  EXPECT_FALSE(*main->is_visible());
  EXPECT_TRUE(f.app.event_loop.exited());
}

TEST(Toasts, DocumentTextIsEscapedAmpersandFirst) {
  // Existing entities are escaped again, so &amp; becomes &amp;amp;. Were the ampersand replaced
  // last, the & of a fresh &lt; would be escaped too and show up as text.
  EXPECT_EQ(escape_xml_text("R&amp;D <a> \"q\" 'x'"), "R&amp;amp;D &lt;a&gt; &quot;q&quot; &apos;x&apos;");
  const std::string shell = "<toast scenario=\"reminder\" duration=\"long\"><visual><binding template=\"ToastGeneric\">";
  const std::string tail = "</binding></visual><audio src=\"ms-winsoundevent:Notification.Default\"/></toast>";
  // The title always gets a text element, even an empty one. Subtitle and body get one only when
  // they are not empty, and an empty subtitle counts the same as none.
  EXPECT_EQ(toast_xml("a&b", std::string(""), ""), shell + "<text>a&amp;b</text>" + tail);
  EXPECT_EQ(toast_xml("", std::nullopt, ""), shell + "<text></text>" + tail);
  EXPECT_EQ(toast_xml("t", std::string("s"), "b"), shell + "<text>t</text><text>s</text><text>b</text>" + tail);
  // A path inside the build output takes the development id, so its toasts stay apart from those
  // of an installed program.
  EXPECT_EQ(toast_app_id("/home/u/zuvi/target/release"), "Zuvi.Dev");
  EXPECT_EQ(toast_app_id("/opt/Zuvi"), "com.tovu.desktop");
}

TEST(DesktopNotify, ClicksOpenTheSessionOrBringTheMainWindowForward) {
  DispatcherFixture f;
  auto main = f.open_window("main");
  ASSERT_TRUE(main->hide());
  std::vector<nlohmann::json> clicks;
  f.app.event_bus.listen("notification-click", [&](const nlohmann::json& p) { clicks.push_back(p); });

  // The empty tag is dropped and reads back as nullopt below.
  EXPECT_EQ(f.call("desktop_notify", {{"title", "T"}, {"body", "B"}, {"sessionId", "s-1"}, {"state", "done"}, {"tag", ""}}),
            nlohmann::json(nullptr));
  EXPECT_EQ(f.call("desktop_notify", {{"title", "T2"}, {"body", ""}, {"sessionId", ""}, {"subtitle", "S"}}),
            nlohmann::json(nullptr));
  ASSERT_EQ(f.app.notifications.shown.size(), 2u);
  EXPECT_EQ(f.app.notifications.shown[0].notification.tag, std::nullopt);
  EXPECT_EQ(f.app.notifications.shown[1].notification.subtitle, "S");

  // A session id makes the click an event for the page, and the shell leaves the main window
  // hidden.
  f.app.notifications.settle(0, zuvi::framework::NotificationOutcome::Activated);
  f.app.event_loop.run_until_idle();
  EXPECT_EQ(clicks, std::vector<nlohmann::json>{nlohmann::json({{"sessionId", "s-1"}})});
  EXPECT_FALSE(*main->is_visible());

  // The empty session id counts as none: no event is sent, and the main window comes forward
  // instead.
  f.app.notifications.settle(1, zuvi::framework::NotificationOutcome::Activated);
  f.app.event_loop.run_until_idle();
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(*main->is_visible());

  // XML 1.0 does not allow the character 0x01 even when escaped, so the call is refused before
  // anything is shown and the count stays at 2.
  const auto refused = f.call("desktop_notify", {{"title", "bad\x01"}, {"body", "b"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("通知内容 XML 非法: "));
  EXPECT_EQ(f.app.notifications.shown.size(), 2u);
}

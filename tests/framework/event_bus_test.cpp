/*
 * Drives the event bus of a headless application and checks who receives an emitted event, using
 * the events that two web views record and the calls that native handlers count. Page listeners
 * are keyed by window label, event name and handler id; native ones are closures passed to
 * listen(). The fixture first makes the test thread the main thread, so its own emits are visible
 * at once, while an emit from a worker shows up only after the loop is pumped.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/headless/headless_application.h"

using zuvi::framework::EventBus;
using zuvi::framework::WindowOptions;
using zuvi::platform::headless::HeadlessApplication;

namespace {

// Sets only the label, which is the key the tests later use to find the window and to address its
// page listeners.
WindowOptions window(const std::string& label) {
  WindowOptions options;
  options.label = label;
  return options;
}

std::vector<std::string> names(const zuvi::platform::headless::HeadlessWebView& view) {
  std::vector<std::string> out;
  for (const auto& [event, payload] : view.delivered_events) out.push_back(event);
  return out;
}

struct EventBusTest : ::testing::Test {
  HeadlessApplication app;
  // Shared ownership keeps a view's record readable after its window is destroyed, which the
  // destroy test relies on.
  std::shared_ptr<zuvi::platform::headless::HeadlessWebView> main_view, popout_view;
  void SetUp() override {
    app.event_loop.run_until_idle();  // the test thread becomes the main thread
    ASSERT_TRUE(app.windows().create_window(window("main")));
    ASSERT_TRUE(app.windows().create_window(window("popout:a")));
    main_view = app.window_manager.headless_window("main")->headless_web_view();
    popout_view = app.window_manager.headless_window("popout:a")->headless_web_view();
  }
};

TEST_F(EventBusTest, EmitReachesOnlyListeningViewsUntilTheyUnlistenOrNavigate) {
  ASSERT_TRUE(app.event_bus.page_listen("main", "zuvi://engine-ready", 1));
  ASSERT_TRUE(app.event_bus.page_listen("popout:a", "zuvi-popout:x", 1));

  ASSERT_TRUE(app.event_bus.emit("zuvi://engine-ready", {{"port", 5231}}));
  EXPECT_EQ(names(*main_view), std::vector<std::string>{"zuvi://engine-ready"});
  EXPECT_EQ(main_view->delivered_events[0].second, (nlohmann::json{{"port", 5231}}));
  EXPECT_TRUE(popout_view->delivered_events.empty());

  // Two handlers for one event: the view keeps receiving until the last one goes.
  ASSERT_TRUE(app.event_bus.page_listen("main", "zuvi://engine-ready", 2));
  // Handler 2 is still registered, so the next emit raises the count from 1 to 2. Once handler 2
  // goes as well, emit still succeeds but the count stays at 2.
  app.event_bus.page_unlisten("main", "zuvi://engine-ready", 1);
  ASSERT_TRUE(app.event_bus.emit("zuvi://engine-ready", nullptr));
  EXPECT_EQ(main_view->delivered_events.size(), 2u);
  app.event_bus.page_unlisten("main", "zuvi://engine-ready", 2);
  ASSERT_TRUE(app.event_bus.emit("zuvi://engine-ready", nullptr));
  EXPECT_EQ(main_view->delivered_events.size(), 2u);

  // A new page starts without the old page's listeners.
  popout_view->simulate_load("zuvi-desktop://localhost/index.html");
  // The view registered for this name at the top and never unlistened, so only the page load can
  // have removed the listener.
  ASSERT_TRUE(app.event_bus.emit("zuvi-popout:x", nullptr));
  EXPECT_TRUE(popout_view->delivered_events.empty());
}

TEST_F(EventBusTest, EmitToReachesOnlyTheTargetAndNotNativeListeners) {
  int native = 0;
  app.event_bus.listen("zuvi-popout:focus", [&](const nlohmann::json&) { ++native; });
  ASSERT_TRUE(app.event_bus.page_listen("main", "zuvi-popout:focus", 1));
  ASSERT_TRUE(app.event_bus.page_listen("popout:a", "zuvi-popout:focus", 1));

  ASSERT_TRUE(app.event_bus.emit_to("popout:a", "zuvi-popout:focus", "x"));
  EXPECT_TRUE(main_view->delivered_events.empty());
  EXPECT_EQ(popout_view->delivered_events.size(), 1u);
  EXPECT_EQ(native, 0);

  // A label without a window is not an error and delivers nothing. With the emit below, main goes
  // from 0 to 1, the popout from 1 to 2 and the native count from 0 to 1.
  ASSERT_TRUE(app.event_bus.emit_to("popout:none", "zuvi-popout:focus", "x"));
  ASSERT_TRUE(app.event_bus.emit("zuvi-popout:focus", "y"));
  EXPECT_EQ(main_view->delivered_events.size(), 1u);
  EXPECT_EQ(popout_view->delivered_events.size(), 2u);
  EXPECT_EQ(native, 1);
}

TEST_F(EventBusTest, DestroyedViewsGetNothingAndNativeHandlersMayUnlistenThemselves) {
  ASSERT_TRUE(app.event_bus.page_listen("popout:a", "e", 1));
  ASSERT_TRUE(app.windows().get_window("popout:a")->destroy());
  EXPECT_FALSE(app.event_bus.page_listens("popout:a", "e"));

  // Declared before the closure because the handler reads it by reference when it runs, after
  // listen() has assigned it.
  std::uint64_t id = 0;
  int calls = 0;
  id = app.event_bus.listen("e", [&](const nlohmann::json&) {
    ++calls;
    app.event_bus.unlisten(id);
  });
  ASSERT_TRUE(app.event_bus.emit("e", 1));
  ASSERT_TRUE(app.event_bus.emit("e", 2));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(popout_view->delivered_events.empty());
}

TEST_F(EventBusTest, EmitFromAWorkerIsDeliveredOnTheMainThread) {
  ASSERT_TRUE(app.event_bus.page_listen("main", "tick", 1));
  bool on_main = false;
  app.event_bus.listen("tick", [&](const nlohmann::json&) { on_main = app.event_loop.is_main_thread(); });
  std::thread worker([&] { ASSERT_TRUE(app.event_bus.emit("tick", 1)); });
  // Joining first means emit has returned before the view is read, so the empty list shows
  // deferral and not a slow worker.
  worker.join();
  EXPECT_TRUE(main_view->delivered_events.empty());  // not yet: it was posted
  app.event_loop.run_until_idle();
  EXPECT_EQ(main_view->delivered_events.size(), 1u);
  EXPECT_TRUE(on_main);
}

TEST(EventBusNames, OnlyLettersDigitsAndSeparators) {
  for (const char* ok : {"zuvi://daemon-ready", "notification-click", "zuvi-popout:close-window", "a_b/c"}) {
    EXPECT_TRUE(EventBus::is_valid_event_name(ok)) << ok;
  }
  for (const char* bad : {"", "a b", "a.b", "x\"y", "ü", "a\n"}) {
    EXPECT_FALSE(EventBus::is_valid_event_name(bad)) << bad;
  }
  HeadlessApplication app;
  // A bad name comes back as an error that quotes it.
  auto result = app.event_bus.emit("bad name", nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "invalid event name: bad name");
}

}  // namespace

/*
 * Runs the GTK event loop and real windows to check posted work, close handling, size limits and
 * proxy use. The window tests load a page whose script sends its observations back through the
 * test_report command, and they wait for those reports or for a condition by pumping the main
 * loop, not by sleeping. The proxy test also has a server thread, so what that thread records is
 * shared under a mutex.
 */
#include <mutex>
#include <thread>

#include "platform/gtk/gtk_event_loop.h"
#include "tests/platform/gtk_shell_fixture.h"
#include "tests/platform/loopback_server.h"

namespace zuvi::test {
namespace {

using framework::RunEvent;
using framework::WindowEventKind;

TEST(GtkEventLoop, PostsFromThreadsRunInOrderAndExitEndsRunWithItsCode) {
  gtk_init_check(nullptr, nullptr);
  platform::gtk::GtkEventLoop loop;
  std::vector<RunEvent> run_events;
  loop.set_run_event_handler([&](RunEvent event) { run_events.push_back(event); });
  // No lock is needed: the threads only post, and the pushes themselves run inside loop.run() on
  // this thread.
  std::vector<int> seen[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) loop.post([&, t, i] { seen[t].push_back(i); });
    });
  }
  // Joining first puts all 400 tasks in the queue before the exit request, so run() cannot end
  // ahead of them. It also means that tasks posted before run() starts must be kept.
  for (auto& thread : threads) thread.join();
  loop.post([&] { loop.request_exit(7); });
  EXPECT_EQ(loop.run(), 7);
  for (auto& list : seen) {
    ASSERT_EQ(list.size(), 200u);
    // Each thread pushes 0 to 199 once, so 200 sorted entries prove its posts kept their order.
    // How the two threads interleave is left open.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  }
  EXPECT_EQ(run_events, (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested, RunEvent::Exit}));
  // Once run() has returned, a post is refused and says so, since nothing would run the task.
  EXPECT_FALSE(loop.post([] {}));
}

// The page reports ready only after the onResized subscription has resolved, so a test that waits
// for that report cannot resize too early and miss the event.
const char* kPage = R"(<!doctype html><body style="margin:0"><div data-zuvi-drag-region style="height:40px"></div><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell.core.invoke('test_report', {name, value});
shell.window.onResized((e) => report('resized', e.payload)).then(() => report('ready', true));
</script></body>)";

class GtkWindows : public ShellFixture {
protected:
  GtkWindows() : ShellFixture({{"/index.html", kPage}}) {}
};

TEST_F(GtkWindows, CloseRequestsReachTheHookAndDestroyedWindowsFailCleanly) {
  std::vector<std::pair<std::string, WindowEventKind>> seen;
  backend_->windows().set_window_event_handler([&](framework::Window& window, framework::WindowEvent& event) {
    // Other event kinds depend on the window system and its timing. Leaving them out keeps the
    // recorded sequence exact.
    if (event.kind != WindowEventKind::CloseRequested && event.kind != WindowEventKind::Destroyed) return;
    seen.emplace_back(window.label(), event.kind);
    if (event.kind == WindowEventKind::CloseRequested && window.label() == "main") event.prevent_close();
  });
  auto main = open("main", "index.html");
  auto popout = open("popout:a", "index.html");
  // close() succeeds even when the hook vetoes it. The hook runs within the call, so alive() can
  // be checked at once without pumping the loop.
  ASSERT_TRUE(main->close());
  EXPECT_TRUE(main->alive());
  ASSERT_TRUE(popout->close());
  EXPECT_FALSE(popout->alive());
  EXPECT_EQ(backend_->windows().get_window("popout:a"), nullptr);
  // The test still holds the window object after its native window is gone. Calls on it must
  // answer with an error and not touch destroyed widgets.
  auto late = popout->set_focus();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "window destroyed");
  // There is no Destroyed entry for main, because its close was prevented. That also keeps its
  // label taken for the check below.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, WindowEventKind>>{{"main", WindowEventKind::CloseRequested},
                                                                        {"popout:a", WindowEventKind::CloseRequested},
                                                                        {"popout:a", WindowEventKind::Destroyed}}));
  // A second window with a taken label is refused.
  framework::WindowOptions again;
  again.label = "main";
  EXPECT_EQ(backend_->windows().create_window(again).error().message, "a window with label main already exists");
}

TEST_F(GtkWindows, MinimumSizeHoldsAndResizesReachThePage) {
  framework::WindowOptions options;
  options.label = "main";
  options.size = {1000, 700};
  options.min_size = framework::LogicalSize{960, 640};
  options.decorations = false;
  auto created = backend_->windows().create_window(options);
  ASSERT_TRUE(created);
  auto window = *created;
  ASSERT_TRUE(wait_report("main/ready"));

  ASSERT_TRUE(window->set_size({200, 100}));
  // The result is ignored on purpose: after a timeout the next two checks fail and print the
  // actual size.
  pump_until([&] { return window->inner_size()->width == 960; });
  EXPECT_EQ(window->inner_size()->width, 960);
  EXPECT_EQ(window->inner_size()->height, 640);

  ASSERT_TRUE(window->set_size({1200, 800}));
  // A report for the earlier 960 wide size may already be stored under this name, so the wait is
  // for the new width and not just for the report to exist.
  ASSERT_TRUE(pump_until([&] { return reports_.contains("main/resized") && reports_["main/resized"]["width"] == 1200; }));
  EXPECT_EQ(reports_["main/resized"], (nlohmann::json{{"width", 1200}, {"height", 800}}));

  // A move drag needs a held button; without one it is refused instead of grabbing the pointer.
  EXPECT_EQ(window->start_dragging().error().message, "no pointer button is held");
}

TEST_F(GtkWindows, ProxySwitchesSendTheWindowsRequestsThroughTheProxy) {
  std::mutex mutex;
  std::string first_line;
  LoopbackServer proxy([&](int client) {
    const auto request = read_request(client);
    {
      std::lock_guard lock(mutex);
      // Only the first request is kept, so later ones through the same proxy cannot overwrite the
      // line being checked.
      if (first_line.empty()) first_line = request.substr(0, request.find("\r\n"));
    }
    answer_html(client, "<p>proxied</p>");
  });
  framework::WindowOptions options;
  options.label = "main";
  // The .test domain is reserved and does not resolve in public DNS, so the page can only be
  // reached through the proxy.
  options.url = "http://zuvi-proxy-check.test/page";
  options.additional_browser_args = "--proxy-server=" + proxy.origin().substr(7) + " --proxy-bypass-list=<local>";
  ASSERT_TRUE(backend_->windows().create_window(options));
  EXPECT_TRUE(pump_until([&] {
    std::lock_guard lock(mutex);
    return !first_line.empty();
  }, std::chrono::seconds(10)));
  // Stopping joins the server thread, after which first_line can be read without the lock.
  proxy.stop();
  // A client names the full URL in the request line only when it talks to a proxy; a direct
  // request would read "GET /page HTTP/1.1".
  EXPECT_EQ(first_line, "GET http://zuvi-proxy-check.test/page HTTP/1.1");
}

}  // namespace
}  // namespace zuvi::test

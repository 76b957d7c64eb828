#include <cairo.h>

#include "tests/platform/gtk_shell_fixture.h"

namespace zuvi::test {
namespace {

// The app page reports through the stand-in command "test_report".
const char* kIndex = R"(<!doctype html><html><head><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell && shell.core.invoke('test_report', {name, value});
window.addEventListener('message', (e) => report('frame-has-shell', e.data.frameHasShell));
window.addEventListener('storage', (e) => report('storage', {key: e.key, value: e.newValue}));
</script></head>
<body style="margin:0;background:#22aa66"><div style="width:200px;height:120px;background:#cc3333">Zuvi</div>
<iframe src="/frame.html"></iframe>
<script>
(async () => {
  report('has-shell', !!shell);
  try { report('runtime-info', await shell.core.invoke('desktop_runtime_info')); }
  catch (e) { report('runtime-info', 'rejected: ' + e); }
  try { await shell.core.invoke('plugin:window|set_size', {width: 10, height: 10}); report('set-size', 'allowed'); }
  catch (e) { report('set-size', e); }
  await shell.event.listen('from-cpp', (e) => report('event', e.payload));
  report('listening', true);
})();
</script></body></html>)";

const char* kFrame = R"(<!doctype html><script>
parent.postMessage({frameHasShell: typeof window.__ZUVI_SHELL__ !== 'undefined'}, '*');
</script>)";

class GtkBridge : public ShellFixture {
protected:
  GtkBridge() : ShellFixture({{"/index.html", kIndex}, {"/frame.html", kFrame}}) {}
};

// How many distinct colours a snapshot of the view holds (a blank window has one).
int distinct_colours(WebKitWebView* view) {
  cairo_surface_t* surface = nullptr;
  bool done = false;
  struct Out {
    cairo_surface_t** surface;
    bool* done;
  } out{&surface, &done};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        *o->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        *o->done = true;
      },
      &out);
  pump_until([&] { return done; });
  if (!surface) return 0;
  cairo_surface_flush(surface);
  std::set<std::uint32_t> colours;
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; data && y < height; y += 7) {
    for (int x = 0; x < width; x += 7) colours.insert(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
  }
  cairo_surface_destroy(surface);
  return static_cast<int>(colours.size());
}

TEST_F(GtkBridge, AppPageInvokesGetsEventsIsRefusedByAccessAndPaints) {
  open("main", "index.html");
  ASSERT_TRUE(wait_report("main/listening"));
  EXPECT_EQ(reports_["main/has-shell"], true);
  EXPECT_EQ(reports_["main/runtime-info"]["engineUrl"], "http://127.0.0.1:5231");
  EXPECT_EQ(reports_["main/set-size"], "Command plugin:window|set_size not allowed by ACL");

  ASSERT_TRUE(backend_->events().emit("from-cpp", {{"n", 1}, {"text", "ü <&> \u2028"}}));
  ASSERT_TRUE(wait_report("main/event"));
  EXPECT_EQ(reports_["main/event"], (nlohmann::json{{"n", 1}, {"text", "ü <&> \u2028"}}));

  // The app page's own iframe gets no bridge.
  ASSERT_TRUE(wait_report("main/frame-has-shell"));
  EXPECT_EQ(reports_["main/frame-has-shell"], false);

  EXPECT_GE(distinct_colours(view_of("main")), 2);
}

TEST_F(GtkBridge, OtherOriginsGetNoBridgeAndCannotInvoke) {
  LoopbackPage page("<!doctype html><p>outside</p>");
  auto main = open("main", page.url());
  ASSERT_TRUE(pump_until([&] { return finished_loads_["main"] > 0; }));
  EXPECT_EQ(eval_js(view_of("main"), "typeof window.__ZUVI_SHELL__"), "\"undefined\"");

  // Even with the right key, a call from this page is refused and reaches no command.
  const std::string post =
      "window.webkit.messageHandlers.zuvi.postMessage(JSON.stringify({cmd: 'desktop_runtime_info', args: {}, key: '" +
      backend_->invoke_key() + "'})).then((r) => { window.__r = r; }, (e) => { window.__r = 'error ' + e; }); 1";
  eval_js(view_of("main"), post);
  ASSERT_TRUE(pump_until([&] { return eval_js(view_of("main"), "typeof window.__r") == "\"string\""; }));
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(eval_js(view_of("main"), "window.__r")).get<std::string>()),
            (nlohmann::json{{"ok", false}, {"value", "Command desktop_runtime_info not allowed by ACL"}}));
  EXPECT_TRUE(dispatched_.empty());
}

TEST_F(GtkBridge, TopLevelNavigationAwayFromTheAppGoesToTheLauncher) {
  open("main", "index.html");
  ASSERT_TRUE(wait_report("main/listening"));
  eval_js(view_of("main"), "location.href = 'https://example.invalid/page'; 1");
  ASSERT_TRUE(pump_until([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/page"});
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(eval_js(view_of("main"), "location.href"), "\"zuvi-desktop://localhost/index.html\"");
  EXPECT_EQ(backend_->windows().get_web_view("main")->url(), "zuvi-desktop://localhost/index.html");
  // The page still reaches the shell as an app page.
  ASSERT_TRUE(backend_->events().emit("from-cpp", "still here"));
  ASSERT_TRUE(wait_report("main/event"));
  EXPECT_EQ(reports_["main/event"], "still here");
}

TEST_F(GtkBridge, IframesOfOtherOriginsStillLoadInsideAppPages) {
  LoopbackPage page("<!doctype html><p>mini app</p>");
  open("main", "index.html");
  ASSERT_TRUE(wait_report("main/listening"));
  eval_js(view_of("main"),
          "const f = document.createElement('iframe'); f.onload = () => report('mini-app-loaded', true);"
          "f.src = '" + page.url() + "'; document.body.appendChild(f); 1");
  ASSERT_TRUE(wait_report("main/mini-app-loaded"));
  EXPECT_TRUE(opened_.empty());
}

TEST_F(GtkBridge, TwoWindowsShareStorage) {
  open("main", "index.html");
  open("popout:a", "index.html?popout-window=a");
  ASSERT_TRUE(wait_report("main/listening"));
  ASSERT_TRUE(wait_report("popout:a/listening"));
  eval_js(view_of("main"), "localStorage.setItem('zuvi:theme', 'dark'); 1");
  ASSERT_TRUE(wait_report("popout:a/storage"));
  EXPECT_EQ(reports_["popout:a/storage"], (nlohmann::json{{"key", "zuvi:theme"}, {"value", "dark"}}));
}

}  // namespace
}  // namespace zuvi::test

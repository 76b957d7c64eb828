#include <cairo.h>

#include <algorithm>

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

// A cross-origin frame of the app page: a click anywhere in it runs what its parent armed it
// with (window.open or a top-level navigation), as a user's click on a link would.
const char* kLinkFrame = R"(<!doctype html><body style="margin:0;height:100vh"><script>
let pending = null;
addEventListener('message', (e) => {
  pending = e.data;
  parent.postMessage({armed: e.data.url}, '*');
});
document.body.addEventListener('click', () => {
  if (pending.how === 'open') window.open(pending.url);
  else top.location.href = pending.url;
});
</script></body>)";

TEST_F(GtkBridge, OnlyWebAndMailLinksFromAppPagesAndTheirFramesReachTheSystem) {
  LoopbackPage frame(kLinkFrame);
  open("main", "index.html");
  ASSERT_TRUE(wait_report("main/listening"));
  // The frame on top, a button of the app page below it; only clicks may open windows or
  // navigate the top frame from another origin.
  eval_js(view_of("main"), R"(
    addEventListener('message', (e) => e.data.armed && report('armed', e.data.armed));
    const f = document.createElement('iframe');
    f.id = 'links';
    f.style = 'position:fixed;left:0;top:0;width:300px;height:150px;border:0;z-index:9';
    f.onload = () => report('link-frame', true);
    f.src = )" + nlohmann::json(frame.url()).dump() + R"(;
    document.body.appendChild(f);
    const b = document.createElement('button');
    b.style = 'position:fixed;left:0;top:200px;width:300px;height:150px;z-index:9';
    b.onclick = () => window.pending();
    document.body.appendChild(b);
    1)");
  ASSERT_TRUE(wait_report("main/link-frame"));

  struct Channel {
    std::string name;
    std::string arm;  // "URL" stands for the link, as a script string
    int y;            // where the click goes
    bool navigates;   // a top-level navigation: a later one would replace it
  };
  const std::string to_frame = "document.getElementById('links').contentWindow.postMessage(";
  const Channel channels[] = {
      {"app-open", "window.pending = () => window.open(URL)", 275, false},
      {"app-navigation", "window.pending = () => { location.href = URL; }", 275, true},
      {"frame-open", to_frame + "{how: 'open', url: URL}, '*')", 75, false},
      {"frame-navigation", to_frame + "{how: 'navigate', url: URL}, '*')", 75, true},
  };
  const std::string refused[] = {
      "file://" + dir_.path().string() + "/x.desktop", "smb://fileserver/share/x.exe", "javascript:void(0)",
      "zuvi-made-up-scheme:run?x", "data:text/html,<p>data</p>"};
  auto click = [&](const Channel& channel, const std::string& url) {
    std::string arm = channel.arm;
    arm.replace(arm.find("URL"), 3, nlohmann::json(url).dump());
    reports_.erase("main/armed");
    eval_js(view_of("main"), arm + "; report('armed', " + nlohmann::json(url).dump() + "); 1");
    ASSERT_TRUE(pump_until([&] { return reports_["main/armed"] == url; }))
        << channel.name << " " << url << " on " << backend_->windows().get_web_view("main")->url();
    click_at(GTK_WIDGET(view_of("main")), 150, channel.y);
    // A new window is asked for while the click is handled, before this script runs.
    eval_js(view_of("main"), "1");
  };
  auto times_opened = [&](const std::string& url) { return std::ranges::count(opened_, url); };

  for (const auto& channel : channels) {
    opened_.clear();
    const std::string web = "https://example.invalid/" + channel.name;
    const std::string mail = "mailto:someone@example.invalid?subject=" + channel.name;
    for (const auto& url : refused) {
      click(channel, url);
      // Nothing comes back for a refusal: give a navigation time to reach the shell.
      if (channel.navigates) pump_until([&] { return !opened_.empty(); }, std::chrono::milliseconds(300));
    }
    click(channel, web);
    ASSERT_TRUE(pump_until([&] { return times_opened(web) == 1; })) << channel.name << ": " << nlohmann::json(opened_);
    click(channel, mail);
    ASSERT_TRUE(pump_until([&] { return times_opened(mail) == 1; })) << channel.name << ": " << nlohmann::json(opened_);
    EXPECT_EQ(opened_, (std::vector<std::string>{web, mail})) << channel.name;
  }
  // The app page stayed where it was and still reaches the shell.
  EXPECT_EQ(backend_->windows().get_web_view("main")->url(), "zuvi-desktop://localhost/index.html");
  ASSERT_TRUE(backend_->events().emit("from-cpp", "after the links"));
  ASSERT_TRUE(wait_report("main/event"));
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

// The development build: pages come from a server on a loopback port, the origin the shell trusts.
const char* kDevPage = R"(<!doctype html><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell.core.invoke('test_report', {name, value});
(async () => {
  report('has-shell', true);
  report('runtime-info', await shell.core.invoke('desktop_runtime_info'));
})();
</script>)";

class GtkDevServer : public ShellFixture {
protected:
  GtkDevServer() : ShellFixture({}) { dev_server_origin_ = dev_server_.url().substr(0, dev_server_.url().size() - 1); }
  LoopbackPage dev_server_{kDevPage};
};

TEST_F(GtkDevServer, PagesOfTheDevelopmentOriginGetTheBridgeAndOtherPortsDoNot) {
  open("main", "index.html");
  ASSERT_TRUE(wait_report("main/runtime-info"));
  EXPECT_EQ(reports_["main/has-shell"], true);
  EXPECT_EQ(reports_["main/runtime-info"]["engineUrl"], "http://127.0.0.1:5231");

  // The same host on another port is another origin: no bridge, and its calls are refused.
  LoopbackPage other(kDevPage);
  open("popout:other", other.url());
  ASSERT_TRUE(pump_until([&] { return finished_loads_["popout:other"] > 0; }));
  EXPECT_EQ(eval_js(view_of("popout:other"), "typeof window.__ZUVI_SHELL__"), "\"undefined\"");
  const std::string post =
      "window.webkit.messageHandlers.zuvi.postMessage(JSON.stringify({cmd: 'test_report', args: {}, key: '" +
      backend_->invoke_key() + "'})).then((r) => { window.__r = r; }); 1";
  eval_js(view_of("popout:other"), post);
  ASSERT_TRUE(pump_until([&] { return eval_js(view_of("popout:other"), "typeof window.__r") == "\"string\""; }));
  EXPECT_NE(eval_js(view_of("popout:other"), "window.__r").find("not allowed by ACL"), std::string::npos);
  EXPECT_FALSE(has_report("popout:other/has-shell"));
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

/*
 * Runs native views on real GTK windows and WebKit views, against pages served from loopback. Two
 * owner pages subscribe to the native-view event and report back what they receive, so the tests
 * can follow an event from the engine to the page that owns the view. The first test covers
 * loading, cookies, storage partitions, blocked URLs and popups; the second covers closing views
 * when their owner page reloads or its window is destroyed. GTK work moves on only while the test
 * pumps, so results are awaited and not read at once.
 */
#include <thread>

#include "core/shell/desktop_shell.h"
#include "native_views/native_views.h"
#include "platform/gtk/gtk_child_view.h"
#include "platform/gtk/gtk_native_view_host.h"
#include "tests/platform/gtk_shell_fixture.h"
#include "tests/platform/loopback_server.h"

namespace zuvi::test {
namespace {

using nlohmann::json;

// The owner page reports every native-view event it receives as "<kind> <url>".
const char* kOwnerPage = R"(<!doctype html><html><body><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell.core.invoke('test_report', {name, value});
(async () => {
  await shell.event.listen('zuvi-native-view', (e) =>
      report(e.payload.kind + ' ' + (e.payload.data.url || ''), e.payload));
  report('listening', true);
})();
</script></body></html>)";

// Loopback pages for the views: "/" sets an HttpOnly cookie, "/popup" is what window.open loads.
// Views may also use it as their HTTP proxy for "http://zuvi.test/...": those answers set the
// cookie for the whole domain (stored as ".zuvi.test"), and nothing leaves 127.0.0.1.
class CookiePages {
public:
  // An empty path gives the bare origin, which serves as the proxy address.
  std::string url(const std::string& path = "/") const { return server_.origin() + path; }

private:
  static void serve(int client) {
    const std::string request = read_request(client);
    const bool proxied = request.starts_with("GET http://zuvi.test/");
    const bool popup = request.starts_with("GET /popup") || request.starts_with("GET http://zuvi.test/popup");
    const std::string body = popup ? "<!doctype html><title>popup</title>popup" : "<!doctype html><title>home</title>home";
    answer_html(client, body, "Set-Cookie: sid=abc; HttpOnly; Path=/" + std::string(proxied ? "; Domain=zuvi.test" : "") + "\r\n");
  }
  LoopbackServer server_{&CookiePages::serve};
};

class GtkNativeViews : public ShellFixture {
protected:
  GtkNativeViews() : ShellFixture({{"/index.html", kOwnerPage}}) {}

  void SetUp() override {
    ShellFixture::SetUp();
    // Each object is built on the one before: the host on the backend's windows, the views on the
    // host. TearDown releases them in reverse.
    host_ = std::make_unique<platform::gtk::GtkNativeViewHost>(backend_->gtk_windows(), dir_.path() / "local");
    views_ = std::make_shared<native_views::NativeViews>(*backend_, *host_);
    open("main", "index.html");
    open("popout:a", "index.html");
    // Views may be created only after both pages are listening, otherwise their first events could
    // be missed.
    ASSERT_TRUE(wait_report("main/listening"));
    ASSERT_TRUE(wait_report("popout:a/listening"));
  }
  void TearDown() override {
    views_.reset();
    host_.reset();
    ShellFixture::TearDown();
  }

  // Only the partition varies. Lookups pass an empty one and still find views made with another,
  // so the partition chooses storage and takes no part in ownership.
  static native_views::NativeViewOwner owner(const std::string& partition) {
    return {"main", "client-1", "app.one", partition};
  }
  // Returns an empty id on failure, after recording the error, so that later lookups by it fail
  // too.
  std::string create(const std::string& partition, const std::string& url) {
    auto created = views_->handle_operation(owner(partition), "create",
                                            {{"url", url}, {"bounds", {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}}});
    EXPECT_TRUE(created) << created.error();
    return created ? created->at("id").get<std::string>() : "";
  }
  // Null once the view is closed or not owned. The cast relies on the views having been made by
  // this fixture's GTK host.
  WebKitWebView* web_view_of(const std::string& id) {
    auto found = views_->registry().find_owned(id, owner(""));
    if (!found) return nullptr;
    return static_cast<platform::gtk::GtkChildView*>((*found)->web_view.get())->web_view();
  }
  // The view is looked up again on each poll, as it may close meanwhile. Both conditions are
  // needed: the URI can already be the new one while the page is still loading.
  bool wait_loaded(const std::string& id, const std::string& url) {
    return pump_until([&] {
      WebKitWebView* view = web_view_of(id);
      const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
      return view && uri && url == uri && !webkit_web_view_is_loading(view);
    });
  }

  // Lets the page events in flight reach the test before it counts them: done once none has
  // come for half a second (a loaded machine can hold a page's script up for a while).
  void settle() {
    // Starting one above the current count forces at least one wait. With 4 events at first and 2
    // more arriving in the first round, it compares 5 with 4, then 4 with 6, waits again and stops
    // at 6. The predicate is false throughout, so each wait lasts its full half second.
    for (std::size_t seen = dispatched_.size() + 1; seen != dispatched_.size();) {
      seen = dispatched_.size();
      pump_until([] { return false; }, std::chrono::milliseconds(500));
    }
  }
  // Sends the view's requests (and those of every view of its storage) through `proxy`.
  static void use_proxy(WebKitWebView* view, const std::string& proxy) {
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view)), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
        settings);
    webkit_network_proxy_settings_free(settings);
  }
  // Counts the page's own web view too, so 1 means that no native view is left. Only the list is
  // freed; the widgets belong to the container.
  std::size_t overlay_children(const std::string& label) {
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(backend_->gtk_windows().gtk_window(label)->gtk_window()));
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    const std::size_t count = g_list_length(children);
    g_list_free(children);
    return count;
  }

  std::unique_ptr<platform::gtk::GtkNativeViewHost> host_;
  std::shared_ptr<native_views::NativeViews> views_;
};

// Two views share kP1 and one uses kP2, to compare storage. kP3 is used by a single view, so its
// cookie dump can be matched exactly.
const std::string kP1 = "0123456789abcdef0123456789abcdef";
const std::string kP2 = "fedcba9876543210fedcba9876543210";
const std::string kP3 = "00000000000000000000000000000003";

TEST_F(GtkNativeViews, ViewsLoadReportCookiesShareStoragePerPartitionAndOpenPopups) {
  CookiePages pages;
  const std::string a = create(kP1, pages.url());
  ASSERT_TRUE(wait_loaded(a, pages.url()));
  EXPECT_EQ(views_->handle_operation(owner(""), "status", {{"id", a}})->at("url"), pages.url());
  ASSERT_TRUE(wait_report("main/navigation " + pages.url()));
  ASSERT_TRUE(wait_report("main/load " + pages.url()));
  // A title event carries no URL, so the page's report ends in the space after the kind.
  ASSERT_TRUE(wait_report("main/title "));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "local/app-native-views/app-app.one-data" / kP1));

  const auto cookies = views_->handle_operation(owner(""), "cookies", {{"id", a}});
  ASSERT_TRUE(cookies) << cookies.error();
  // Page script cannot read an HttpOnly cookie, so finding it shows that the operation reads the
  // engine's cookie store.
  bool http_only = false;
  for (const auto& cookie : cookies->at("cookies")) {
    if (cookie.at("name") == "sid") http_only = cookie.at("httpOnly").get<bool>();
    if (cookie.at("domain").is_string()) {
      EXPECT_FALSE(cookie.at("domain").get<std::string>().starts_with("."));
    }
  }
  EXPECT_TRUE(http_only) << cookies->dump();

  // The trailing "1" gives the script a plain result. Results come back as JSON text, which is why
  // the string below is compared with its quotes.
  EXPECT_EQ(eval_js(web_view_of(a), "localStorage.setItem('k', 'shared'); 1"), "1");
  const std::string b = create(kP1, pages.url());
  const std::string c = create(kP2, pages.url());
  ASSERT_TRUE(wait_loaded(b, pages.url()));
  ASSERT_TRUE(wait_loaded(c, pages.url()));
  EXPECT_EQ(eval_js(web_view_of(b), "localStorage.getItem('k')"), "\"shared\"");
  EXPECT_EQ(eval_js(web_view_of(c), "localStorage.getItem('k')"), "null");

  // A domain cookie comes out with its leading "." stripped.
  const std::string d = create(kP3, "about:blank");
  // Starting on a blank page makes it possible to set the proxy before the view sends its first
  // real request.
  ASSERT_TRUE(wait_loaded(d, "about:blank"));
  use_proxy(web_view_of(d), pages.url(""));
  ASSERT_TRUE(views_->handle_operation(owner(""), "navigate", {{"id", d}, {"url", "http://zuvi.test/"}}));
  ASSERT_TRUE(wait_loaded(d, "http://zuvi.test/"));
  const auto domain_cookies = views_->handle_operation(owner(""), "cookies", {{"id", d}});
  ASSERT_TRUE(domain_cookies) << domain_cookies.error();
  EXPECT_EQ(domain_cookies->dump(),
            R"({"cookies":[{"domain":"zuvi.test","expires":null,"httpOnly":true,"name":"sid","path":"/",)"
            R"("sameSite":null,"secure":false,"value":"abc"}],"url":"http://zuvi.test/"})");

  // Navigations and new windows to anything but http(s), from the page or straight into the
  // engine, are cancelled without an event; none of them reaches the system either.
  settle();
  // Taken after settling, so that late load or title events of the four views are not mistaken for
  // events of the blocked URLs.
  const std::size_t events_before = dispatched_.size();
  for (const std::string url : {"file:///etc/hosts", "javascript:void(0)", "smb://fileserver/share",
                                "zuvi-made-up-scheme:x", "mailto:someone@example.invalid"}) {
    (void)eval_js(web_view_of(a), "location.href = '" + url + "'; 1");
    (void)eval_js(web_view_of(a), "window.open('" + url + "'); 1");
  }
  (void)eval_js(web_view_of(a), "window.open('data:text/html,x'); 1");
  // Goes around the operation and its URL check, so here the view's own navigation policy has to
  // cancel the load.
  webkit_web_view_load_uri(web_view_of(a), "file:///etc/hosts");
  EXPECT_EQ(views_->handle_operation(owner(""), "navigate", {{"id", a}, {"url", "javascript:void(0)"}}).error(),
            "unsupported_url");
  // Waits the full 300 ms, giving an unwanted navigation or event time to show up before the
  // checks.
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(web_view_of(a))), pages.url());
  EXPECT_EQ(dispatched_.size(), events_before);
  EXPECT_EQ(views_->capabilities().at("engine").get<std::string>().rfind("WebKitGTK ", 0), 0u);

  (void)eval_js(web_view_of(a), "window.open('" + pages.url("/popup") + "'); 1");
  ASSERT_TRUE(wait_report("main/created " + pages.url("/popup")));
  const std::string popup = reports_["main/created " + pages.url("/popup")].at("id");
  EXPECT_EQ(reports_["main/created " + pages.url("/popup")].at("data").at("parent"), a);
  ASSERT_TRUE(wait_loaded(popup, pages.url("/popup")));
  // The popout's page listens for the same event, so this shows that a popup is announced only to
  // the owner of the view that opened it.
  EXPECT_FALSE(has_report("popout:a/created " + pages.url("/popup")));
  EXPECT_TRUE(opened_.empty()) << nlohmann::json(opened_);

  // The owner's page going away closes all its views.
  views_->invalidate_owner_views("main");
  // Five views go at once: the four created here and the popup, which belongs to the same owner.
  EXPECT_EQ(views_->registry().size(), 0u);
  EXPECT_EQ(overlay_children("main"), 1u);  // only the page's own web view is left
}

// Through the shell core's hooks: the owner page starting a new load, or its window being
// destroyed, closes every view it owns and leaves the others.
TEST_F(GtkNativeViews, OwnerPageLoadsAndDestroyedWindowsCloseTheirViews) {
  CookiePages pages;
  framework::StateRegistry states;
  core::SubsystemHooks hooks;
  hooks.invalidate_owner_views = [this](const std::string& label) { views_->invalidate_owner_views(label); };
  core::DesktopShell shell(*backend_, states, std::move(hooks), dir_.path(),
                           framework::RgbaImage{1, 1, std::vector<std::uint8_t>(4, 255)});
  shell.install_hooks();

  // Differs from the other owner only in its window label and shares partition kP1 with one of its
  // views, so neither client nor storage may decide which views close.
  const native_views::NativeViewOwner popout_owner{"popout:a", "client-1", "app.one", kP1};
  // Bounds are given as an array here, a form accepted besides the object used in create().
  const json data{{"url", pages.url()}, {"bounds", json::array({0, 0, 50, 50})}};
  create(kP1, pages.url());
  create(kP2, pages.url());
  const auto kept = views_->handle_operation(popout_owner, "create", data);
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_EQ(views_->registry().size(), 3u);

  webkit_web_view_reload(view_of("main"));
  ASSERT_TRUE(pump_until([&] { return views_->registry().size() == 1; }));
  EXPECT_EQ(views_->registry().ids(), std::vector<std::string>{kept->at("id").get<std::string>()});
  EXPECT_EQ(overlay_children("main"), 1u);
  // The page's own web view plus the view that was kept.
  EXPECT_EQ(overlay_children("popout:a"), 2u);

  ASSERT_TRUE(backend_->windows().get_window("popout:a")->destroy());
  ASSERT_TRUE(pump_until([&] { return views_->registry().size() == 0; }));

  // The hooks hold the shell, which goes first.
  backend_->windows().set_window_event_handler(nullptr);
  backend_->windows().set_page_load_handler(nullptr);
  // The backend lives on until TearDown, while the shell, its hooks and the states are locals of
  // this test. The handlers are therefore cleared before the test returns, or a late event would
  // call into destroyed objects.
  backend_->loop().set_run_event_handler(nullptr);
}

}  // namespace
}  // namespace zuvi::test

#include <signal.h>

#include <algorithm>

#include "platform/gtk/gtk_startup_splash.h"
#include "tests/platform/gtk_shell_fixture.h"
#include "tests/platform/web_process_support.h"

namespace zuvi::test {
namespace {

using namespace std::chrono_literals;

// The window's page: stores something the splash view must see, then asks for the splash on
// `showSplash(clip)` and reports the answer as "shown:<clip>".
const char* kIndex = R"(<!doctype html><html><body style="margin:0;background:#204060"><script>
const shell = window.__ZUVI_SHELL__;
const report = (name, value) => shell.core.invoke('test_report', {name, value});
localStorage.setItem('from-page', 'kept');
window.showSplash = (clip) => shell.core.invoke('plugin:startup-splash|show', {clip})
  .then((shown) => report('shown:' + clip, shown), (error) => report('shown:' + clip, 'rejected: ' + error));
report('ready', true);
</script></body></html>)";

// The splash view's page: reports what it was given and sees, and says it ended only when its
// clip asks for that.
const char* kSplash = R"(<!doctype html><html><body style="margin:0;background:#e0a020"><script>
const shell = window.__ZUVI_SHELL__;
const clip = new URLSearchParams(location.search).get('clip');
shell.core.invoke('test_report', {name: 'splash', value: {clip, stored: localStorage.getItem('from-page'),
                                                          label: shell.webViewLabel}})
  .then(() => { if (clip.startsWith('end')) return shell.core.invoke('plugin:startup-splash|ended'); });
</script></body></html>)";

class GtkStartupSplashView : public ShellFixture {
protected:
  GtkStartupSplashView() : ShellFixture({{"/index.html", kIndex}, {"/splash.html", kSplash}}) {}

  void SetUp() override {
    ShellFixture::SetUp();
    splash_ = std::make_shared<platform::gtk::GtkStartupSplash>(backend_->gtk_windows(), 3s);
    router_->add_plugin("startup-splash", [splash = splash_](std::string_view command, framework::ipc::InvokeCall& call) {
      return splash->handle(command, call);
    });
    router_->set_dispatcher([this](framework::ipc::InvokeCall& call) {
      callers_.push_back(call.message.window_label + "|" + call.message.webview_label + "|" + call.message.cmd);
      return dispatch(call);
    });
  }

  void TearDown() override {
    splash_.reset();
    ShellFixture::TearDown();
  }

  // Opens the main window and asks for a splash with `clip` once its page is ready.
  void show_splash(const std::string& clip) {
    if (!backend_->windows().get_window("main")) {
      open("main", "index.html");
      ASSERT_TRUE(wait_report("main/ready"));
      page_processes_ = own_web_processes();
    }
    eval_js(view_of("main"), "showSplash(" + nlohmann::json(clip).dump() + "); true");
    ASSERT_TRUE(wait_report("main/splash"));
  }

  // The web views laid over the window's page.
  std::vector<GtkWidget*> overlaid() {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(std::static_pointer_cast<platform::gtk::GtkWindowImpl>(
                                                    backend_->windows().get_window("main"))
                                                    ->gtk_window()));
    std::vector<GtkWidget*> views;
    if (!child || !GTK_IS_OVERLAY(child)) return views;
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* item = children; item; item = item->next) {
      if (WEBKIT_IS_WEB_VIEW(item->data) && item->data != view_of("main")) views.push_back(GTK_WIDGET(item->data));
    }
    g_list_free(children);
    return views;
  }
  int overlaid_views() { return static_cast<int>(overlaid().size()); }

  static std::string answer_to(const std::string& clip) { return "main/shown:" + clip; }

  std::shared_ptr<platform::gtk::GtkStartupSplash> splash_;
  std::vector<std::string> callers_;
  std::vector<pid_t> page_processes_;
};

TEST_F(GtkStartupSplashView, PlaysInAViewOfItsOwnUntilItsPageSaysItEnded) {
  const std::string clip = "end /startup/a b&c=d?#%.mp4";
  show_splash(clip);
  EXPECT_TRUE(splash_->showing("main"));
  ASSERT_EQ(overlaid_views(), 1);
  // It covers the whole page, whatever the page's size.
  GtkWidget* page = GTK_WIDGET(view_of("main"));
  EXPECT_GT(gtk_widget_get_allocated_width(page), 100);
  EXPECT_EQ(gtk_widget_get_allocated_width(overlaid()[0]), gtk_widget_get_allocated_width(page));
  EXPECT_EQ(gtk_widget_get_allocated_height(overlaid()[0]), gtk_widget_get_allocated_height(page));
  // The clip arrives as the page sent it, storage is the page's, and the view's calls carry
  // the labels the shell gave it, in the window it covers.
  EXPECT_EQ(reports_["main/splash"],
            (nlohmann::json{{"clip", clip}, {"stored", "kept"}, {"label", "startup-splash"}}));
  EXPECT_NE(std::ranges::find(callers_, "main|startup-splash|test_report"), callers_.end());
  EXPECT_EQ(own_web_processes().size(), page_processes_.size() + 1) << "the splash shares the page's web process";

  ASSERT_TRUE(wait_report(answer_to(clip)));
  EXPECT_EQ(reports_[answer_to(clip)], true);
  EXPECT_FALSE(splash_->showing("main"));
  EXPECT_TRUE(pump_until([&] { return overlaid_views() == 0; }));
  // Its web process ends with it; the page's stays.
  EXPECT_TRUE(pump_until([&] { return own_web_processes() == page_processes_; }));
}

TEST_F(GtkStartupSplashView, ANewDocumentOrTheTimeLimitClosesIt) {
  // A reload of the page that asked closes its splash at once.
  show_splash("reloaded");
  reports_.erase("main/ready");
  webkit_web_view_reload(view_of("main"));
  EXPECT_TRUE(pump_until([&] { return !splash_->showing("main"); }, 2s));
  EXPECT_TRUE(pump_until([&] { return overlaid_views() == 0; }));
  // Whatever of the old document still runs hears "over", never "play it yourself".
  if (reports_.contains(answer_to("reloaded"))) {
    EXPECT_EQ(reports_[answer_to("reloaded")], true);
  }

  // A splash page that never says it ended is closed by the limit, and the page goes on.
  ASSERT_TRUE(wait_report("main/ready"));
  reports_.erase("main/splash");
  show_splash("hang");
  EXPECT_TRUE(splash_->showing("main"));
  ASSERT_TRUE(wait_report(answer_to("hang")));
  EXPECT_EQ(reports_[answer_to("hang")], true);
  EXPECT_TRUE(pump_until([&] { return overlaid_views() == 0; }));
}

TEST_F(GtkStartupSplashView, ADeadSplashProcessLeavesTheClipToThePage) {
  show_splash("crash");
  for (const pid_t pid : own_web_processes()) {
    if (std::ranges::find(page_processes_, pid) == page_processes_.end()) ::kill(pid, SIGKILL);
  }
  ASSERT_TRUE(wait_report(answer_to("crash")));
  EXPECT_EQ(reports_[answer_to("crash")], false);
  EXPECT_TRUE(pump_until([&] { return overlaid_views() == 0; }));
  EXPECT_EQ(own_web_processes(), page_processes_) << "the page's own web process was hit";
}

}  // namespace
}  // namespace zuvi::test

// What the GTK backend does when WebKit misbehaves in the field (web-process deaths, the
// blank-window renderer fallback), how it sets WebKit up (painting threads, downloads of app
// pages, the app's persistent storage).
// Pages come from a loopback server that stands in as the development origin, so they are the
// app's own pages.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_manager.h"
#include "platform/gtk/renderer_fallback.h"
#include "tests/platform/gtk_shell_fixture.h"
#include "tests/platform/page_made_content.h"
#include "tests/platform/web_process_support.h"
#include "tests/support/test_files.h"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;

class GtkHardening : public ::testing::Test {
protected:
  void SetUp() override { allow_webkit_as_root(); }
  void TearDown() override { backend_.reset(); }

  platform::gtk::GtkBackendOptions options_for(const CountingPageServer& server) {
    platform::gtk::GtkBackendOptions options;
    options.shell_data_dir = dir_.path() / "shell";
    options.data_dir = dir_.path() / "shell" / "webview";
    options.cache_dir = dir_.path() / "cache";
    options.dev_server_origin = server.origin();
    options.watch_system_shutdown = false;
    options.open_externally = [this](const std::string& url) { opened_.push_back(url); };
    return options;
  }

  void start(platform::gtk::GtkBackendOptions options) {
    auto created = platform::gtk::GtkBackend::create(std::move(options));
    ASSERT_TRUE(created) << created.error().message;
    backend_ = std::move(*created);
    backend_->windows().set_page_load_handler([this](framework::WebView& view, const framework::PageLoadEvent& event) {
      if (event.stage == framework::PageLoadStage::Finished) ++finished_[view.label()];
    });
  }

  void open_main(const std::string& page) { open_window("main", page); }
  void open_window(const std::string& label, const std::string& page) {
    framework::WindowOptions options;
    options.label = label;
    options.url = page;
    options.size = {480, 320};
    auto window = backend_->windows().create_window(options);
    ASSERT_TRUE(window) << window.error().message;
  }

  WebKitWebView* main_view() { return view_of("main"); }
  WebKitWebView* view_of(const std::string& label) {
    auto view = std::static_pointer_cast<platform::gtk::GtkWebViewImpl>(backend_->windows().get_web_view(label));
    return view ? WEBKIT_WEB_VIEW(view->widget()) : nullptr;
  }

  TempDir dir_;
  std::unique_ptr<platform::gtk::GtkBackend> backend_;
  std::map<std::string, int> finished_;
  std::vector<std::string> opened_;
};

TEST_F(GtkHardening, ACrashReloadsOnceAndASecondWithinTheWindowShowsTheErrorPage) {
  CountingPageServer server("<!doctype html><p>counted</p>");
  auto options = options_for(server);
  // However slowly a loaded machine reloads, the second crash falls within the window.
  options.crash_reload_window = std::chrono::minutes(10);
  start(std::move(options));
  open_main("index.html");
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));

  ASSERT_GE(kill_web_processes(), 1);
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 2; }));
  EXPECT_EQ(server.loads("/index.html"), 2);  // reloaded from the server
  EXPECT_EQ(eval_js(main_view(), "document.body.textContent"), "\"counted\"");

  ASSERT_GE(kill_web_processes(), 1);
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 3; }));
  EXPECT_EQ(server.loads("/index.html"), 2);  // no second reload: the error page instead
  EXPECT_EQ(eval_js(main_view(), "!!document.getElementById('zuvi-crash-reload')"), "true");

  // Its button asks the server again; the shell kept running all along.
  eval_js(main_view(), "document.getElementById('zuvi-crash-reload').click(); 1");
  ASSERT_TRUE(pump_until([&] { return server.loads("/index.html") == 3 && finished_["main"] == 4; }));
  EXPECT_EQ(eval_js(main_view(), "document.body.textContent"), "\"counted\"");
  EXPECT_TRUE(opened_.empty());
  // The first page had loaded, so the renderer is left alone.
  EXPECT_FALSE(fs::exists(dir_.path() / "shell" / platform::gtk::RendererFallback::kMarkerName));
}

TEST_F(GtkHardening, AFirstLoadCrashSwitchesTheDmabufRendererOffFromTheNextLaunchUnlessTheUserChose) {
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  const fs::path marker = dir_.path() / "shell" / platform::gtk::RendererFallback::kMarkerName;
  {
    // The page never finishes loading: its image is never answered.
    CountingPageServer server("<!doctype html><img src=\"/hang\">");
    start(options_for(server));
    open_main("slow.html");
    ASSERT_TRUE(pump_until([&] { return server.loads("/hang") == 1; }));
    ASSERT_GE(kill_web_processes(), 1);
    ASSERT_TRUE(pump_until([&] { return fs::exists(marker); }));
    EXPECT_EQ(::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);  // never for the running process
    backend_.reset();
  }
  CountingPageServer server("<!doctype html><p>ok</p>");

  // The next launch: one line says so, and the switch is set before WebKit starts.
  ::testing::internal::CaptureStderr();
  start(options_for(server));
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);
  EXPECT_STREQ(::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  EXPECT_NE(said.find("WEBKIT_DISABLE_DMABUF_RENDERER=1"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  open_main("index.html");
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));
  backend_.reset();

  // A value the user set is kept, "0" included, and nothing is said.
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
  ::testing::internal::CaptureStderr();
  start(options_for(server));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
  backend_.reset();
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
}

// What `name` is set to in the environments our web processes started with (one entry per value).
std::set<std::string> web_process_environment(const std::string& name) {
  std::set<std::string> values;
  for (const pid_t pid : own_web_processes()) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
    for (std::string entry; std::getline(environ, entry, '\0');) {
      if (entry.starts_with(name + "=")) values.insert(entry.substr(name.size() + 1));
    }
  }
  return values;
}

TEST_F(GtkHardening, WebProcessesPaintWithoutWorkerThreadsUnlessTheUserChoseACount) {
  constexpr const char* kSwitch = "WEBKIT_SKIA_GPU_PAINTING_THREADS";
  CountingPageServer server("<!doctype html><p>ok</p>");
  for (const char* chosen : {static_cast<const char*>(nullptr), "2"}) {
    SCOPED_TRACE(chosen ? chosen : "unset");
    if (chosen) ::setenv(kSwitch, chosen, 1);
    else ::unsetenv(kSwitch);
    finished_.clear();
    start(options_for(server));
    open_main("index.html");
    ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));
    EXPECT_EQ(web_process_environment(kSwitch), std::set<std::string>{chosen ? chosen : "0"});
    backend_.reset();
    ASSERT_TRUE(pump_until([] { return own_web_processes().empty(); }));
  }
  ::unsetenv(kSwitch);
}

TEST_F(GtkHardening, AppPageDownloadsGoWhereTheSaveDialogSaysAndCancellingSavesNothing) {
  CountingPageServer server("<!doctype html><body></body>");
  struct Asked {
    GtkWindow* parent;
    std::string name;
  };
  std::vector<Asked> asked;
  const fs::path exports = dir_.path() / "exports";
  fs::create_directories(exports);
  auto options = options_for(server);
  options.choose_download_path = [&](GtkWindow* parent, const std::string& name,
                                     std::function<void(std::optional<fs::path>)> answer) {
    asked.push_back({parent, name});
    // The first dialog is accepted, the second cancelled.
    answer(asked.size() == 1 ? std::optional<fs::path>(exports / "chosen.txt") : std::nullopt);
  };
  start(std::move(options));
  open_main("index.html");
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));
  const std::string save = R"(
    (name, text) => { const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], {type: 'application/octet-stream'}));
      a.download = name; document.body.appendChild(a); a.click(); return 1; })";

  eval_js(main_view(), "(" + save + ")('../../evil.sh', 'first export')");
  ASSERT_TRUE(pump_until([&] { return read_file(exports / "chosen.txt") == "first export"; }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].name.find('/'), std::string::npos) << asked[0].name;
  EXPECT_NE(asked[0].name.front(), '.');
  auto* main_window =
      std::static_pointer_cast<platform::gtk::GtkWindowImpl>(backend_->windows().get_window("main"))->gtk_window();
  EXPECT_EQ(asked[0].parent, main_window);

  eval_js(main_view(), "(" + save + ")('second.txt', 'second export')");
  ASSERT_TRUE(pump_until([&] { return asked.size() == 2; }));
  EXPECT_EQ(asked[1].name, "second.txt");
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 1);
  EXPECT_TRUE(opened_.empty()) << opened_.front();  // object URLs never go to the browser
}

// A session's HTML export: an HTML-typed object URL with a download name, revoked 10 s later.
// The page must not show the HTML; the save dialog gets the name and the file its text.
TEST_F(GtkHardening, AnHtmlExportOfAPageReachesTheSaveDialogUnderItsName) {
  CountingPageServer server("<!doctype html><body></body>");
  std::vector<std::string> asked;
  const fs::path exports = dir_.path() / "exports";
  fs::create_directories(exports);
  auto options = options_for(server);
  options.choose_download_path = [&](GtkWindow*, const std::string& name,
                                     std::function<void(std::optional<fs::path>)> answer) {
    asked.push_back(name);
    answer(exports / name);
  };
  start(std::move(options));
  open_main("index.html");
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));
  eval_js(main_view(), R"((() => { const url = URL.createObjectURL(new Blob(['<!doctype html><p>会话</p>'],
      {type: 'text/html;charset=utf-8'})); const a = document.createElement('a'); a.href = url;
      a.download = 'a_b_c.html'; a.rel = 'noopener'; document.body.appendChild(a); a.click(); a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000); return 1; })())");
  ASSERT_TRUE(pump_until([&] { return read_file(exports / "a_b_c.html") == "<!doctype html><p>会话</p>"; }));
  EXPECT_EQ(asked, std::vector<std::string>{"a_b_c.html"});
  EXPECT_EQ(backend_->windows().get_web_view("main")->url(), server.origin() + "/index.html");
  EXPECT_EQ(finished_["main"], 1);
  EXPECT_TRUE(opened_.empty()) << opened_.front();
}

TEST_F(GtkHardening, AppPagesDownloadOnlyWhatTheUserOrADownloadNameAsksFor) {
  CountingPageServer server(kPageMadeContentPage);
  PolicyDecisionLog decisions;
  std::vector<std::string> asked;
  const fs::path exports = dir_.path() / "exports";
  fs::create_directories(exports);
  auto options = options_for(server);
  options.choose_download_path = [&](GtkWindow*, const std::string& name,
                                     std::function<void(std::optional<fs::path>)> answer) {
    asked.push_back(name);
    answer(exports / name);
  };
  start(std::move(options));
  // Frames of an app page may show page-made content, so every try of the top frame ends at its
  // response decision; none of these is asked for by the user.
  const std::pair<std::string, std::string> refused[] = {{"data", "data:"}, {"blob", "blob:"}, {"link", "blob:"}};
  for (const auto& [page, prefix] : refused) {
    open_window(page, page);
    ASSERT_TRUE(pump_until([&] { return decisions.decided(view_of(page), "response", prefix); })) << page;
  }

  open_window("click", "click");
  ASSERT_TRUE(click_save_link(view_of("click")));
  ASSERT_TRUE(pump_until([&] { return read_file(exports / "saved.txt") == "made by the page"; }));
  EXPECT_EQ(asked, std::vector<std::string>{"saved.txt"});
  EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 1);
  for (const auto& [page, prefix] : refused) {
    EXPECT_EQ(backend_->windows().get_web_view(page)->url(), server.origin() + "/" + page);
  }
  EXPECT_TRUE(opened_.empty()) << opened_.front();  // page-made content never goes to the system
}

TEST_F(GtkHardening, AppCookiesOutliveTheShellAndADamagedStorageFolderIsMovedAside) {
  CountingPageServer server("<!doctype html><body></body>");
  start(options_for(server));
  open_main("index.html");
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));
  eval_js(main_view(), "document.cookie = 'kept=yes; max-age=3600; path=/'; 1");
  backend_.reset();
  finished_.clear();

  start(options_for(server));
  open_main("index.html");
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));
  EXPECT_EQ(eval_js(main_view(), "document.cookie"), "\"kept=yes\"");
  backend_.reset();
  finished_.clear();

  // A damaged cookie database: the folder goes aside whole, and the app starts afresh.
  const fs::path storage = dir_.path() / "shell" / "webview";
  std::ofstream(storage / "cookies.sqlite", std::ios::trunc) << "not a database";
  ::testing::internal::CaptureStderr();
  start(options_for(server));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("moved aside"), std::string::npos) << said;
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "shell")) {
    if (entry.path().filename().string().starts_with("webview.corrupt-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / "cookies.sqlite"), "not a database");
  open_main("index.html");
  ASSERT_TRUE(pump_until([&] { return finished_["main"] == 1; }));
  EXPECT_EQ(eval_js(main_view(), "document.cookie"), "\"\"");
}

}  // namespace
}  // namespace zuvi::test

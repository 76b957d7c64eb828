// The shell against a bare WebKitGTK program, measured in the same run:
//   - invoke round trip (page -> C++ -> page): batches of sequential calls timed from C++
//     (WebKit coarsens the page's clock to whole milliseconds), reported per call as the mean
//     and the p99 of the batch means;
//   - resident memory of each process tree (the program, its web process and its network
//     process) once the page has settled: PSS from /proc/<pid>/smaps_rollup, RSS beside it;
//   - process start to the entry page's first paint (load finished plus two animation frames).
// The bare side is a WebKitWebView on its own context with a plain script message handler that
// answers as the bridge's transport does, showing a static page. The app side is the real
// start-up (every subsystem, the fake services placed beside this program) in a private home:
// the first start plays the splash and ends at the sign-in panel, where memory is taken; then the
// bench signs in through the fake daemon, takes memory again on the workspace, and runs the calls
// there (`get_pending_deep_link` through the page's `core.invoke`: key, origin, window and access
// checks, the dispatcher, the answer), last, so their garbage is in no memory figure. A later
// start in the same home (the splash is shown once per install) takes memory where its page
// settles. First paint runs the GTK backend alone on the embedded entry page against the bare
// program serving the same asset table.
//
// Run without arguments under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- build/release/bench/gtk_bridge_bench
// It starts one child process per measurement, alternating the sides, and prints medians (of 3
// runs; a number as the only argument sets another count).

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/gtk_startup.h"
#include "app/subsystem_wiring.h"
#include "context/app_context.h"
#include "core/startup/run.h"
#include "framework/ipc/ipc_router.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_web_view.h"
#include "process_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatchCalls = 100;
constexpr int kWarmupBatches = 10;
constexpr int kBatches = 100;
constexpr int kRuns = 3;
constexpr int kPaintRuns = 5;
constexpr auto kSettle = std::chrono::seconds(5);
constexpr auto kAppLimit = std::chrono::seconds(120);

const char* kPaintScript =
    "requestAnimationFrame(() => requestAnimationFrame(() => window.__painted && window.__painted()))";

const char* kStaticPage =
    "<!doctype html><html lang=en><head><meta charset=utf-8><title>Bare</title></head>"
    "<body style='font-family:sans-serif'><h1>A static page</h1><p>Nothing runs here but the "
    "benchmark's calls.</p></body></html>";

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench child: %s\n", why.c_str());
  std::fflush(stdout);
  std::_Exit(1);
}

// Prints "memory-<tag> shell-pss web-pss network-pss shell-rss web-rss network-rss" (KiB). With
// ZUVI_BENCH_SMAPS_DIR set, also keeps each web process's smaps there for a per-mapping look.
void print_memory(const char* tag) {
  const auto memory = zuvi::bench::tree_memory(::getpid());
  if (const char* dir = std::getenv("ZUVI_BENCH_SMAPS_DIR"); dir && *dir) zuvi::bench::save_web_smaps(::getpid(), dir, tag);
  std::printf("memory-%s %ld %ld %ld %ld %ld %ld\n", tag, memory.shell.pss_kib, memory.web.pss_kib,
              memory.network.pss_kib, memory.shell.rss_kib, memory.web.rss_kib, memory.network.rss_kib);
  std::fflush(stdout);
}

// CPU time this process (every thread) has used, in ms.
double own_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs `call` (an expression giving a promise) in sequential batches, each one script call
// timed from here; prints "invoke <mean> <p99> <cpu>": the mean and p99 of the per-call batch
// means (ms) and this process's CPU time per call over the measured batches (µs), which a
// loaded machine disturbs far less than wall time. Then calls `done`.
class InvokeBatches {
public:
  InvokeBatches(WebKitWebView* view, const std::string& call, std::function<void()> done)
      : view_(view), done_(std::move(done)),
        body_("for (let i = 0; i < " + std::to_string(kBatchCalls) + "; ++i) await " + call + "; return 0;") {}

  void start() { next(); }

private:
  void next() {
    started_ = Clock::now();
    webkit_web_view_call_async_javascript_function(view_, body_.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   &InvokeBatches::finished, this);
  }

  static void finished(GObject* source, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<InvokeBatches*>(self_ptr);
    const double per_call = since_ms(self->started_) / kBatchCalls;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) fail(std::string("invoke batch failed: ") + (error ? error->message : "?"));
    g_object_unref(value);
    if (++self->batch_ > kWarmupBatches) self->means_.push_back(per_call);
    if (self->batch_ == kWarmupBatches) self->cpu_start_ms_ = own_cpu_ms();
    if (self->batch_ < kWarmupBatches + kBatches) return self->next();
    const double cpu_us = (own_cpu_ms() - self->cpu_start_ms_) * 1e3 / (kBatches * kBatchCalls);
    double sum = 0;
    for (double mean : self->means_) sum += mean;
    std::sort(self->means_.begin(), self->means_.end());
    const auto p99 = self->means_[std::min(self->means_.size() - 1, self->means_.size() * 99 / 100)];
    std::printf("invoke %.6f %.6f %.3f\n", sum / static_cast<double>(self->means_.size()), p99, cpu_us);
    std::fflush(stdout);
    self->done_();
  }

  WebKitWebView* view_;
  std::function<void()> done_;
  std::string body_;
  Clock::time_point started_;
  int batch_ = 0;
  double cpu_start_ms_ = 0;
  std::vector<double> means_;
};

// ---- the bare program ----------------------------------------------------------------------

struct BareState {
  bool paint_only = false;
  Clock::time_point started;
  std::unique_ptr<InvokeBatches> batches;
};

int bare(bool paint_only, Clock::time_point start) {
  gtk_init(nullptr, nullptr);
  static BareState state;
  state.paint_only = paint_only;
  state.started = start;
  const auto& assets = zuvi::context::embedded_assets();
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(
      context, "bare",
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto* table = static_cast<const zuvi::context::AssetTable*>(data);
        auto asset = table->load(webkit_uri_scheme_request_get_path(request));
        auto* bytes = new std::string(asset ? asset->bytes : std::string("not found"));
        GBytes* data_bytes = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                        [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(data_bytes);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data_bytes)),
                                         asset ? asset->mime_type.c_str() : "text/plain");
        g_object_unref(stream);
        g_bytes_unref(data_bytes);
      },
      const_cast<zuvi::context::AssetTable*>(&assets), nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
                     if (state.paint_only) {
                       std::printf("paint %.6f\n", since_ms(state.started));
                       std::fflush(stdout);
                       std::_Exit(0);
                     }
                     // Answer as the bridge's transport does.
                     JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"value\":null}");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   nullptr);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);

  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     if (state.paint_only) {
                       webkit_web_view_evaluate_javascript(
                           v, "window.__painted = () => window.webkit.messageHandlers.bare.postMessage('painted');", -1,
                           nullptr, nullptr, nullptr, nullptr, nullptr);
                       webkit_web_view_evaluate_javascript(v, kPaintScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                       return;
                     }
                     // Settle, take memory, then time the calls.
                     g_timeout_add_seconds(static_cast<guint>(kSettle.count()), +[](gpointer view_ptr) -> gboolean {
                       print_memory("bare");
                       state.batches = std::make_unique<InvokeBatches>(
                           WEBKIT_WEB_VIEW(view_ptr), "window.webkit.messageHandlers.bare.postMessage('{}')",
                           [] { std::_Exit(0); });
                       state.batches->start();
                       return G_SOURCE_REMOVE;
                     }, v);
                   }),
                   nullptr);
  if (paint_only) webkit_web_view_load_uri(view, "bare://localhost/index.html");
  else webkit_web_view_load_html(view, kStaticPage, "bare://localhost/");
  for (;;) g_main_context_iteration(nullptr, TRUE);
}

// ---- the GTK backend alone (first paint) --------------------------------------------------------

int backend_paint(Clock::time_point start) {
  using namespace zuvi;
  auto context = context::build_app_context();
  if (!context) return 1;
  char dir_template[] = "/tmp/zuvi-bench-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_template);
  platform::gtk::GtkBackendOptions options;
  options.data_dir = dir / "data";
  options.cache_dir = dir / "cache";
  options.assets = context->assets;
  options.watch_system_shutdown = false;
  auto backend = platform::gtk::GtkBackend::create(options);
  if (!backend) return 1;
  auto& app = **backend;
  framework::ipc::IpcRouter router(app.loop(), app.invoke_key(), context->app_origins(), context->grant);
  router.set_dispatcher([&](framework::ipc::InvokeCall& call) {
    if (call.message.cmd != "bench_painted") return false;
    std::printf("paint %.6f\n", since_ms(start));
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::_Exit(0);
  });
  app.windows().set_page_message_handler([&router](framework::PageMessage message, framework::PageReply reply) {
    router.handle_page_message(std::move(message), std::move(reply));
  });
  app.windows().set_page_load_handler([&](framework::WebView& view, const framework::PageLoadEvent& event) {
    if (event.stage != framework::PageLoadStage::Finished) return;
    (void)view.evaluate_script("window.__painted = () => window.__ZUVI_SHELL__.core.invoke('bench_painted');");
    (void)view.evaluate_script(kPaintScript);
  });
  framework::WindowOptions window;
  window.label = "main";
  window.size = {1280, 800};
  window.decorations = false;
  if (!app.windows().create_window(window)) return 1;
  for (;;) g_main_context_iteration(nullptr, TRUE);
}

// ---- the app -----------------------------------------------------------------------------------

// What the page shows, read inside it.
const char* kProbeScript = R"js((() => {
  const splash = document.getElementById("zuvi-preload-splash") ?? document.querySelector(".zuvi-startup-splash");
  if (splash && Number(getComputedStyle(splash).opacity) >= 0.01) return "splash";
  if (document.querySelector('.tovu-agent')) return "workspace";
  if (document.querySelector(".zuvi-auth-guard.zuvi-auth-login .zuvi-login-card")) return "gate";
  return "loading";
})())js";

const char* kSignInClick =
    "document.querySelector('.zuvi-auth-login .zuvi-login-btn:not(.zuvi-login-btn-secondary)').click()";

// POSTs an empty JSON object to `path` of a loopback service at `base` ("http://127.0.0.1:<port>");
// true on a 200 answer.
bool post_to_loopback(const std::string& base, const std::string& path) {
  const auto colon = base.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(base.c_str() + colon + 1);
  if (port <= 0) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "POST " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: 2\r\nConnection: close\r\n\r\n{}";
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[512];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return answer.starts_with("HTTP/1.1 200");
}

// Follows the app's main window from start-up through the sign-in panel to the workspace, where
// the invoke batches run once its memory was taken.
class AppRun {
public:
  bool finished() const { return finished_; }

  // A later start: the splash was seen on the first one, so the page goes straight to what it
  // shows (the sign-in panel, or the workspace if the first run stayed signed in); memory is
  // taken there and nothing else runs.
  void set_later_start() { later_ = true; }

  void attach(zuvi::framework::Application* app) {
    app_ = app;
    limit_ = Clock::now() + kAppLimit;
    g_timeout_add(200, &AppRun::tick, this);
  }

private:
  enum class Stage { Gate, SettleGate, Calls, Workspace, SettleWorkspace };

  static gboolean tick(gpointer self_ptr) {
    auto* self = static_cast<AppRun*>(self_ptr);
    if (Clock::now() > self->limit_) fail("the app did not reach the workspace in time");
    if (!self->view_) {
      auto view = std::static_pointer_cast<zuvi::platform::gtk::GtkWebViewImpl>(
          self->app_->windows().get_web_view("main"));
      if (!view || !view->widget()) return G_SOURCE_CONTINUE;
      self->view_ = WEBKIT_WEB_VIEW(view->widget());
    }
    switch (self->stage_) {
      case Stage::Gate:
      case Stage::Workspace:
        if (!self->probing_) self->probe();
        break;
      case Stage::SettleGate:
        if (Clock::now() < self->settled_) break;
        if (self->later_) {
          print_memory("later");
          self->finished_ = true;
          self->app_->exit(0);
          return G_SOURCE_REMOVE;
        }
        print_memory("gate");
        self->sign_in();
        break;
      case Stage::SettleWorkspace:
        if (Clock::now() < self->settled_) break;
        print_memory("workspace");
        // The calls come last: the garbage of ten thousand answers is not the app's.
        self->stage_ = Stage::Calls;
        self->batches_ = std::make_unique<InvokeBatches>(
            self->view_, "window.__ZUVI_SHELL__.core.invoke('get_pending_deep_link')", [self] {
              // A normal exit, so the services stop with the app.
              self->finished_ = true;
              self->app_->exit(0);
            });
        self->batches_->start();
        break;
      case Stage::Calls:
        break;
    }
    return G_SOURCE_CONTINUE;
  }

  void probe() {
    probing_ = true;
    webkit_web_view_evaluate_javascript(
        view_, kProbeScript, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer self_ptr) {
          auto* self = static_cast<AppRun*>(self_ptr);
          self->probing_ = false;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (!value) return;  // between documents
          char* text = jsc_value_to_string(value);
          const std::string shown = text ? text : "";
          g_free(text);
          g_object_unref(value);
          const bool reached = (self->stage_ == Stage::Gate && (shown == "gate" || (self->later_ && shown == "workspace"))) ||
                               (self->stage_ == Stage::Workspace && shown == "workspace");
          if (!reached) return;
          self->settled_ = Clock::now() + kSettle;
          self->stage_ = self->stage_ == Stage::Gate ? Stage::SettleGate : Stage::SettleWorkspace;
        },
        this);
  }

  // Presses the sign-in button and lets the fake daemon finish the sign-in, as the account
  // service would after the user signed in in the browser.
  void sign_in() {
    webkit_web_view_evaluate_javascript(view_, kSignInClick, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    const char* fixture_dir = std::getenv("ZUVI_FIXTURE_STATE_DIR");
    std::ifstream in(std::filesystem::path(fixture_dir ? fixture_dir : "") / "daemon.json");
    const auto daemon = nlohmann::json::parse(in, nullptr, false);
    if (!daemon.is_object() || !daemon.contains("url")) fail("the fake daemon did not say where it listens");
    if (!post_to_loopback(daemon["url"].get<std::string>(), "/__fixture/login")) fail("the fake daemon refused the sign-in");
    stage_ = Stage::Workspace;
  }

  zuvi::framework::Application* app_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Stage stage_ = Stage::Gate;
  bool probing_ = false;
  bool finished_ = false;
  bool later_ = false;
  Clock::time_point settled_;
  Clock::time_point limit_;
  std::unique_ptr<InvokeBatches> batches_;
};

int app_side(const char* program, bool later_start) {
  static AppRun run;
  if (later_start) run.set_later_start();
  zuvi::core::StartupOptions options;
  options.args = {program};
  options.make_backend = [](zuvi::context::AppContext& context) {
    auto backend = zuvi::app::make_gtk_backend(context);
    if (backend) run.attach(backend->app.get());
    return backend;
  };
  options.install_plugins = zuvi::app::install_gtk_plugins;
  options.wire_subsystems = zuvi::app::wire_subsystems;
  zuvi::core::run(std::move(options));
  if (!run.finished()) fail("the app ended before the measurements");
  std::fflush(stdout);
  std::_Exit(0);  // measurements are out; skip the rest of the teardown
}

// ---- the driver -----------------------------------------------------------------------------

using Figures = std::map<std::string, std::vector<double>>;

// A private home for one app run: its own storage (so the splash plays as on a first start),
// instance socket and settings; links the app hands to the browser go nowhere.
struct PrivateHome {
  std::filesystem::path root;
  std::vector<std::pair<std::string, std::string>> env;

  PrivateHome() {
    char root_template[] = "/tmp/zuvi-bench-home-XXXXXX";
    root = ::mkdtemp(root_template);
    for (const char* sub : {"data/applications", "config", "cache", "state", "runtime", "fixture"})
      std::filesystem::create_directories(root / sub);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::ofstream(root / "data/applications/zuvi-bench-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Nowhere\nExec=true %u\n"
           "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(root / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=zuvi-bench-browser.desktop\n"
           "x-scheme-handler/https=zuvi-bench-browser.desktop\n";
    env = {{"HOME", root},
           {"XDG_DATA_HOME", root / "data"},
           {"XDG_CONFIG_HOME", root / "config"},
           {"XDG_CACHE_HOME", root / "cache"},
           {"XDG_STATE_HOME", root / "state"},
           {"XDG_RUNTIME_DIR", root / "runtime"},
           {"ZUVI_DESKTOP_ENV", "stable"},
           {"ZUVI_FIXTURE_STATE_DIR", root / "fixture"}};
  }
  ~PrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

// Runs this program in `mode` and reads its "name value…" lines.
Figures run_child(const char* self, const char* mode, const std::vector<std::pair<std::string, std::string>>& env = {}) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(self, self, mode, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "child %s failed\n", mode);
  Figures figures;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    auto& values = figures[name];
    for (double value; words >> value;) values.push_back(value);
  }
  return figures;
}

// Medians per field over the runs that reported `name` with `fields` values.
std::vector<double> medians(const std::vector<Figures>& runs, const std::string& name, std::size_t fields) {
  std::vector<double> result;
  for (std::size_t i = 0; i < fields; ++i) {
    std::vector<double> values;
    for (const auto& run : runs) {
      const auto it = run.find(name);
      if (it != run.end() && it->second.size() == fields) values.push_back(it->second[i]);
    }
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    result.push_back(values[values.size() / 2]);
  }
  return result;
}

bool usable(const std::vector<double>& values, std::size_t fields) {
  return values.size() == fields && std::ranges::all_of(values, [](double v) { return std::isfinite(v) && v > 0; });
}

// Columns: the bare tree; the first start at the sign-in panel (after the splash) and on the
// workspace; a later start (no splash) where its page settled.
void print_memory_table(const char* title, const std::vector<double>& bare, const std::vector<double>& gate,
                        const std::vector<double>& workspace, const std::vector<double>& later, std::size_t first) {
  const char* roles[] = {"shell (UI process)", "web process", "network process"};
  std::printf("%s                 bare  sign-in   diff  ratio  workspace   diff  ratio  later start   diff  ratio\n",
              title);
  double totals[4] = {0, 0, 0, 0};
  const auto row = [](const char* name, const double* v) {
    std::printf("  %-22s %8.1f %8.1f %+6.1f %6.2f %10.1f %+6.1f %6.2f %12.1f %+6.1f %6.2f\n", name, v[0], v[1],
                v[1] - v[0], v[1] / v[0], v[2], v[2] - v[0], v[2] / v[0], v[3], v[3] - v[0], v[3] / v[0]);
  };
  for (std::size_t role = 0; role < 3; ++role) {
    const double v[4] = {bare[first + role] / 1024, gate[first + role] / 1024, workspace[first + role] / 1024,
                         later[first + role] / 1024};
    for (int i = 0; i < 4; ++i) totals[i] += v[i];
    row(roles[role], v);
  }
  row("total", totals);
}

}  // namespace

int main(int argc, char** argv) {
  // Children measure from their own start; the exec itself is the same on both sides.
  const auto start = Clock::now();
  if (::geteuid() == 0) ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "bare-run") return bare(false, start);
  if (mode == "bare-paint") return bare(true, start);
  if (mode == "app-run") return app_side(argv[0], false);
  if (mode == "app-later") return app_side(argv[0], true);
  if (mode == "backend-paint") return backend_paint(start);

  // Alternate the sides so drift of the machine hits both alike.
  const int runs = mode.empty() ? kRuns : std::max(1, std::atoi(mode.c_str()));
  std::vector<Figures> bare_runs, app_runs, later_runs, bare_paints, backend_paints;
  for (int i = 0; i < runs; ++i) {
    bare_runs.push_back(run_child(argv[0], "bare-run"));
    const PrivateHome home;
    app_runs.push_back(run_child(argv[0], "app-run", home.env));
    later_runs.push_back(run_child(argv[0], "app-later", home.env));
  }
  for (int i = 0; i < kPaintRuns; ++i) {
    bare_paints.push_back(run_child(argv[0], "bare-paint"));
    backend_paints.push_back(run_child(argv[0], "backend-paint"));
  }
  const auto bare_invoke = medians(bare_runs, "invoke", 3);
  const auto app_invoke = medians(app_runs, "invoke", 3);
  const auto bare_memory = medians(bare_runs, "memory-bare", 6);
  const auto gate_memory = medians(app_runs, "memory-gate", 6);
  const auto workspace_memory = medians(app_runs, "memory-workspace", 6);
  const auto later_memory = medians(later_runs, "memory-later", 6);
  const auto bare_paint = medians(bare_paints, "paint", 1);
  const auto backend_paint_ms = medians(backend_paints, "paint", 1);
  if (!usable(bare_invoke, 3) || !usable(app_invoke, 3) || !usable(bare_memory, 6) || !usable(gate_memory, 6) ||
      !usable(workspace_memory, 6) || !usable(later_memory, 6) || !usable(bare_paint, 1) || !usable(backend_paint_ms, 1)) {
    std::fprintf(stderr, "a measurement did not finish or gave an impossible figure\n");
    return 1;
  }
  std::printf("invoke round trip, ms per call (%d batches of %d, median of %d runs)  bare   zuvi  ratio\n", kBatches,
              kBatchCalls, runs);
  std::printf("  mean of batch means                                  %8.4f %8.4f %6.2f\n", bare_invoke[0],
              app_invoke[0], app_invoke[0] / bare_invoke[0]);
  std::printf("  p99 of batch means                                   %8.4f %8.4f %6.2f\n", bare_invoke[1],
              app_invoke[1], app_invoke[1] / bare_invoke[1]);
  std::printf("  UI process CPU per call (us, every thread)           %8.1f %8.1f %6.2f\n", bare_invoke[2],
              app_invoke[2], app_invoke[2] / bare_invoke[2]);
  std::printf("resident memory %llds after the page settled, MB (median of %d runs)\n",
              static_cast<long long>(kSettle.count()), runs);
  print_memory_table("PSS", bare_memory, gate_memory, workspace_memory, later_memory, 0);
  print_memory_table("RSS", bare_memory, gate_memory, workspace_memory, later_memory, 3);
  std::printf("start to first paint, median of %d (ms)  bare %.1f  backend %.1f  ratio %.2f\n", kPaintRuns,
              bare_paint[0], backend_paint_ms[0], backend_paint_ms[0] / bare_paint[0]);
  std::printf("goals: invoke ratio <= 1.5; shell <= bare + 30 MB; web process <= bare + 60 MB\n");
  return 0;
}

// The bridge's cost against a bare WebKitGTK program, measured in the same run:
//   - invoke round trip (page -> C++ -> page): median and p99 over 10,000 sequential calls;
//   - process start to the entry page's first paint (load finished plus two animation frames).
// The bare side is a WebKitWebView on its own context with a plain script message handler and a
// custom scheme serving the same asset table; the Zuvi side is the GTK backend with the bridge,
// the invoke router, the capability grant and a dispatcher answering "bench_echo".
//
// Run without arguments under a display (xvfb-run -a dbus-run-session bench/gtk_bridge_bench):
// it starts one child process per measurement and prints the figures and their ratios.

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "framework/ipc/ipc_router.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_web_view.h"

namespace {

constexpr int kCalls = 10000;

// The page loop both sides run: sequential calls, each timed, reported at the end.
std::string invoke_loop_script(const std::string& call) {
  return "(async () => { const times = []; for (let i = 0; i < " + std::to_string(kCalls) +
         "; ++i) { const t = performance.now(); await " + call +
         "; times.push(performance.now() - t); } return times; })()";
}

const char* kPaintScript =
    "requestAnimationFrame(() => requestAnimationFrame(() => window.__painted && window.__painted()))";

double since_start_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void print_times(const nlohmann::json& times) {
  std::vector<double> values = times.get<std::vector<double>>();
  std::sort(values.begin(), values.end());
  const double median = values[values.size() / 2];
  const double p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
  std::printf("%.6f %.6f\n", median, p99);
}

// Runs `script` (a promise) in the view and prints the reported times.
void run_invoke_loop(WebKitWebView* view, const std::string& call, bool& done) {
  const auto script = invoke_loop_script(call);
  webkit_web_view_call_async_javascript_function(
      view, ("return await " + script).c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::fprintf(stderr, "bench script failed: %s\n", error ? error->message : "?");
          std::exit(1);
        }
        char* json = jsc_value_to_json(value, 0);
        print_times(nlohmann::json::parse(json));
        g_free(json);
        g_object_unref(value);
        *static_cast<bool*>(data) = true;
      },
      &done);
}

// ---- the bare program ----------------------------------------------------------------------

int bare(bool paint_only, std::chrono::steady_clock::time_point start) {
  gtk_init(nullptr, nullptr);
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
  static bool done = false;
  static bool paint_mode = false;
  static std::chrono::steady_clock::time_point started;
  started = start;
  paint_mode = paint_only;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
                     if (paint_mode) {
                       std::printf("%.6f\n", since_start_ms(started));
                       done = true;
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

  struct Mode {
    bool paint_only;
  } mode{paint_only};
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     if (static_cast<Mode*>(data)->paint_only) {
                       webkit_web_view_evaluate_javascript(
                           v, "window.__painted = () => window.webkit.messageHandlers.bare.postMessage('painted');", -1,
                           nullptr, nullptr, nullptr, nullptr, nullptr);
                       webkit_web_view_evaluate_javascript(v, kPaintScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                     } else {
                       run_invoke_loop(v, "window.webkit.messageHandlers.bare.postMessage('{}')", done);
                     }
                   }),
                   &mode);
  webkit_web_view_load_uri(view, "bare://localhost/index.html");
  while (!done) g_main_context_iteration(nullptr, TRUE);
  std::fflush(stdout);
  std::_Exit(0);  // measurements are out; skip teardown of the web process
}

// ---- the Zuvi side --------------------------------------------------------------------------

int zuvi_side(bool paint_only, std::chrono::steady_clock::time_point start) {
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
  bool done = false;
  router.set_dispatcher([&](framework::ipc::InvokeCall& call) {
    if (call.message.cmd == "bench_painted") {
      std::printf("%.6f\n", since_start_ms(start));
      done = true;
    }
    if (call.message.cmd != "bench_echo" && call.message.cmd != "bench_painted") return false;
    call.responder.resolve();
    return true;
  });
  app.windows().set_page_message_handler([&router](framework::PageMessage message, framework::PageReply reply) {
    router.handle_page_message(std::move(message), std::move(reply));
  });
  app.windows().set_page_load_handler([&](framework::WebView& view, const framework::PageLoadEvent& event) {
    if (event.stage != framework::PageLoadStage::Finished) return;
    if (paint_only) {
      (void)view.evaluate_script("window.__painted = () => window.__ZUVI_SHELL__.core.invoke('bench_painted');");
      (void)view.evaluate_script(kPaintScript);
    } else {
      auto gtk_view = std::static_pointer_cast<platform::gtk::GtkWebViewImpl>(app.windows().get_web_view(view.label()));
      run_invoke_loop(WEBKIT_WEB_VIEW(gtk_view->widget()), "window.__ZUVI_SHELL__.core.invoke('bench_echo')", done);
    }
  });
  framework::WindowOptions window;
  window.label = "main";
  window.size = {1280, 800};
  window.decorations = false;
  if (!app.windows().create_window(window)) return 1;
  while (!done) g_main_context_iteration(nullptr, TRUE);
  std::fflush(stdout);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::_Exit(0);
}

// ---- the driver -----------------------------------------------------------------------------

std::vector<double> run_child(const char* self, const char* mode) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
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
  (void)start;
  std::vector<double> values;
  for (char* token = std::strtok(output.data(), " \n"); token; token = std::strtok(nullptr, " \n")) {
    values.push_back(std::strtod(token, nullptr));
  }
  return values;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Children measure from their own start; the exec itself is the same on both sides.
  const auto start = std::chrono::steady_clock::now();
  if (::geteuid() == 0) ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "bare-invoke") return bare(false, start);
  if (mode == "bare-paint") return bare(true, start);
  if (mode == "zuvi-invoke") return zuvi_side(false, start);
  if (mode == "zuvi-paint") return zuvi_side(true, start);

  const int runs = 5;
  std::vector<double> bare_paint, zuvi_paint;
  for (int i = 0; i < runs; ++i) {
    // Alternate so drift of the machine hits both sides alike.
    auto b = run_child(argv[0], "bare-paint");
    auto z = run_child(argv[0], "zuvi-paint");
    if (!b.empty()) bare_paint.push_back(b[0]);
    if (!z.empty()) zuvi_paint.push_back(z[0]);
  }
  const auto bare_invoke = run_child(argv[0], "bare-invoke");
  const auto zuvi_invoke = run_child(argv[0], "zuvi-invoke");
  if (bare_invoke.size() < 2 || zuvi_invoke.size() < 2 || bare_paint.empty() || zuvi_paint.empty()) {
    std::fprintf(stderr, "a measurement did not finish\n");
    return 1;
  }
  std::printf("invoke round trip over %d calls (ms)   bare WebKitGTK   zuvi   ratio\n", kCalls);
  std::printf("  median                              %10.4f %10.4f %6.2f\n", bare_invoke[0], zuvi_invoke[0],
              zuvi_invoke[0] / bare_invoke[0]);
  std::printf("  p99                                 %10.4f %10.4f %6.2f\n", bare_invoke[1], zuvi_invoke[1],
              zuvi_invoke[1] / bare_invoke[1]);
  std::printf("start to first paint, median of %d (ms) %10.1f %10.1f %6.2f\n", runs, median(bare_paint),
              median(zuvi_paint), median(zuvi_paint) / median(bare_paint));
  std::printf("goal: every ratio within 1.5\n");
  return 0;
}

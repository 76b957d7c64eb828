#pragma once

// Helpers for tests that run the GTK backend under Xvfb: pumping the main loop, running a
// script in a page, an in-memory asset source and a loopback HTTP page server.

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <thread>

#include "framework/asset_source.h"
#include "tests/platform/loopback_server.h"

namespace zuvi::test {

// Runs the default main context until `done` holds or `timeout` passes; answers `done()`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs `script` in the view's main frame and answers its value as JSON text (or the error).
inline std::string eval_js(WebKitWebView* view, const std::string& script) {
  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          char* json = jsc_value_to_json(value, 0);
          out->text = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        } else {
          out->text = std::string("error: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        }
        out->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; });
  return outcome.text;
}

// A press or release of the primary button at (x, y) of the widget's window, as a user's
// would reach it.
inline void button_at(GtkWidget* widget, double x, double y, GdkEventType type) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = GDK_BUTTON_PRIMARY;
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A click of the primary button at (x, y) of the widget's window, as a user's would reach it:
// pages treat it as a user gesture (popups, navigations of the top frame by a frame).
inline void click_at(GtkWidget* widget, double x, double y) {
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) button_at(widget, x, y, type);
}

// Serves fixed pages from memory, with the entry-page fallback of the real table.
class MemoryAssets final : public framework::AssetSource {
public:
  explicit MemoryAssets(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {}
  framework::Result<framework::Asset> load(std::string_view path) const override {
    auto it = pages_.find(std::string(path));
    if (it == pages_.end()) it = pages_.find("/index.html");
    if (it == pages_.end()) return framework::fail(framework::Error::not_found("no such asset"));
    const bool html = it->first.ends_with(".html");
    return framework::Asset{html ? "text/html" : "text/javascript", it->second};
  }

private:
  std::map<std::string, std::string> pages_;
};

// One HTML page on http://127.0.0.1:<port>/ for any request, until destroyed.
class LoopbackPage {
public:
  explicit LoopbackPage(std::string html) : html_(std::move(html)) {}
  std::string url() const { return server_.origin() + "/"; }

private:
  std::string html_;
  LoopbackServer server_{[this](int client) {
    (void)read_request(client);
    answer_html(client, html_);
  }};
};

// A fresh folder under the build's temporary area, removed afterwards.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zuvi-gtk-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

}  // namespace zuvi::test

#pragma once

// Helpers for tests that run the GTK backend under Xvfb: pumping the main loop, running a
// script in a page, an in-memory asset source and a loopback HTTP page server.

#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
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
  explicit LoopbackPage(std::string html) : html_(std::move(html)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackPage() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
  void serve() {
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      (void)::recv(client, buffer, sizeof buffer, 0);
      const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                   std::to_string(html_.size()) + "\r\n\r\n" + html_;
      (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  std::string html_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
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

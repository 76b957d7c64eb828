#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/native_view_host.h"
#include "framework/window_manager.h"

namespace zuvi::platform::headless {

class ScriptedNativeViewHost;

// A page's new-window request as the scripted engine hands it out.
struct ScriptedNewWindowRequest final : framework::NewWindowRequest {
  explicit ScriptedNewWindowRequest(std::string u) : url(std::move(u)) {}
  std::string url;
};

// A child view without an engine: it keeps the state a real one would report and lets a test
// play its page (navigations through the gate, loads, titles, downloads, window requests).
class ScriptedChildView final : public framework::ChildWebView {
public:
  ScriptedChildView(ScriptedNativeViewHost& host, framework::ChildViewOptions options);
  ~ScriptedChildView() override;

  framework::Result<void> focus() override;
  framework::Result<void> reload() override;
  framework::Result<void> go_back() override;
  framework::Result<void> go_forward() override;
  framework::Result<bool> can_go_back() const override;
  framework::Result<bool> can_go_forward() const override;
  framework::Result<void> navigate(const std::string& url) override;
  framework::Result<std::string> url() const override;
  framework::Result<void> set_bounds(const framework::ViewRect& bounds) override;
  framework::Result<framework::ViewRect> bounds() const override;
  framework::Result<void> set_visible(bool visible) override;
  framework::Result<void> set_low_memory_target(bool low) override;
  framework::Result<std::vector<framework::ViewCookie>> cookies(const std::string& url) override;

  // Test side. A navigation the gate cancels changes nothing and returns false.
  bool simulate_navigation(const std::string& url);
  framework::ChildWebView* simulate_new_window(const std::string& url);
  void simulate_title(const std::string& title) { options.callbacks.title_changed(title); }
  void simulate_download(const std::string& url, std::optional<std::string> path, bool success) {
    options.callbacks.download_finished(url, path, success);
  }
  void simulate_close_request() { options.callbacks.close_requested(); }

  framework::ChildViewOptions options;  // as created
  std::vector<std::string> history;     // committed pages; `index` is the current one
  std::size_t index = 0;
  bool visible = true;
  bool low_memory = false;
  int focus_count = 0;
  int reload_count = 0;
  std::vector<framework::ViewCookie> cookie_list;  // what `cookies` answers
  std::vector<std::string> cookie_requests;
  // When set, the next call of that name ("focus", "set_bounds", "url"…) fails with this text.
  std::string fail_next_op;
  std::string fail_next_message;

private:
  framework::Result<void> check(const char* op) const;
  void load(const std::string& url);

  ScriptedNativeViewHost& host_;
};

// Builds scripted child views in the windows of a window manager.
class ScriptedNativeViewHost final : public framework::NativeViewHost {
public:
  ScriptedNativeViewHost(framework::WindowManager& windows, std::filesystem::path local_data);

  framework::Result<std::unique_ptr<framework::ChildWebView>> create_child_view(
      framework::ChildViewOptions options) override;
  framework::Result<std::filesystem::path> local_data_folder() const override;
  std::string engine_description() const override { return "Scripted 1.0"; }

  // Views now open, in creation order, and how many were ever closed.
  std::vector<ScriptedChildView*> open_views;
  int closed_count = 0;
  // Runs inside every build, as a real engine runs the event loop there.
  std::function<void()> during_build;
  // When set, the next build fails with this text.
  std::string fail_next_build;
  std::string local_data_error;  // when set, the local data folder cannot be resolved

  ScriptedChildView* last() const { return open_views.empty() ? nullptr : open_views.back(); }

private:
  friend class ScriptedChildView;
  framework::WindowManager& windows_;
  std::filesystem::path local_data_;
};

}  // namespace zuvi::platform::headless

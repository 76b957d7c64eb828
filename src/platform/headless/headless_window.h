#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/page_channel.h"
#include "framework/web_view.h"
#include "framework/window.h"
#include "framework/window_manager.h"

namespace zuvi::platform::headless {

struct HeadlessRegistry;

// An in-memory web view: records what the shell did to it and lets a test play the page.
class HeadlessWebView final : public framework::WebView {
public:
  HeadlessWebView(std::string label, std::weak_ptr<HeadlessRegistry> registry);

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  bool alive() const override { return alive_; }
  std::string url() const override { return url_; }
  framework::Result<void> navigate(const std::string& url) override;
  framework::Result<void> evaluate_script(const std::string& script) override;
  void deliver_event(const std::string& event, const framework::OutJson& payload) override;

  // Test side: the page posts `body` through the bridge; `reply` gets the answer.
  void page_post(std::string body, framework::PageReply reply);
  // Test side: a load of `url` starts and finishes (page-load hook twice, listeners dropped).
  void simulate_load(const std::string& url);

  std::vector<std::string> navigations;
  std::vector<std::string> scripts;
  std::vector<std::pair<std::string, nlohmann::json>> delivered_events;

  void mark_destroyed() { alive_ = false; }

private:
  std::string label_;
  std::weak_ptr<HeadlessRegistry> registry_;
  std::string url_;
  bool alive_ = true;
};

// An in-memory window with the state a real one would report.
class HeadlessWindow final : public framework::Window {
public:
  HeadlessWindow(const framework::WindowOptions& options, std::string resolved_url,
                 std::weak_ptr<HeadlessRegistry> registry);

  const std::string& label() const override { return options_.label; }
  bool alive() const override { return alive_; }
  std::shared_ptr<framework::WebView> web_view() const override { return web_view_; }
  std::shared_ptr<HeadlessWebView> headless_web_view() const { return web_view_; }
  const framework::WindowOptions& options() const { return options_; }

  framework::Result<void> show() override;
  framework::Result<void> hide() override;
  framework::Result<void> set_focus() override;
  framework::Result<void> minimize() override;
  framework::Result<void> unminimize() override;
  framework::Result<void> maximize() override;
  framework::Result<void> unmaximize() override;
  framework::Result<void> toggle_maximize() override;
  framework::Result<void> set_fullscreen(bool fullscreen) override;
  framework::Result<void> set_always_on_top(bool on_top) override;
  framework::Result<void> request_user_attention() override;
  framework::Result<void> start_dragging() override;
  framework::Result<bool> is_visible() const override;
  framework::Result<bool> is_focused() const override;
  framework::Result<bool> is_minimized() const override;
  framework::Result<bool> is_maximized() const override;
  framework::Result<bool> is_fullscreen() const override;
  framework::Result<void> set_position(framework::LogicalPosition position) override;
  framework::Result<void> set_size(framework::LogicalSize size) override;
  framework::Result<void> set_min_size(std::optional<framework::LogicalSize> size) override;
  framework::Result<framework::PhysicalPosition> outer_position() const override;
  framework::Result<framework::PhysicalPosition> inner_position() const override;
  framework::Result<framework::PhysicalSize> inner_size() const override;
  framework::Result<framework::PhysicalSize> outer_size() const override;
  framework::Result<double> scale_factor() const override;
  framework::Result<std::string> title() const override;
  // The scripted screen holding the window's position, else the first one.
  framework::Result<std::optional<framework::Monitor>> current_monitor() const override;
  framework::Result<void> close() override;
  framework::Result<void> destroy() override;

  // Test side: raise an event as the platform would (runs the window-event hook).
  void raise(framework::WindowEvent event);

  // Recorded calls, for assertions.
  int always_on_top_calls = 0;
  int attention_requests = 0;
  int drag_starts = 0;
  double scale = 1.0;
  // When set, the next operation of that name fails with this text (then it clears).
  std::string fail_next_op;
  std::string fail_next_message;

private:
  framework::Result<void> check(const char* op);

  framework::WindowOptions options_;
  std::weak_ptr<HeadlessRegistry> registry_;
  std::shared_ptr<HeadlessWebView> web_view_;
  bool alive_ = true;
  bool visible_;
  bool focused_;
  bool minimized_ = false;
  bool maximized_;
  bool fullscreen_;
  bool always_on_top_ = false;
  framework::LogicalPosition position_;
  framework::LogicalSize size_;
  std::optional<framework::LogicalSize> min_size_;
};

}  // namespace zuvi::platform::headless

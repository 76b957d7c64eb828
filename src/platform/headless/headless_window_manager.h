#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/window_manager.h"
#include "platform/headless/headless_window.h"

namespace zuvi::platform::headless {

// What windows share with their manager; windows hold it weakly so they may outlive it.
struct HeadlessRegistry {
  std::string app_origin;
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows;
  // The screens tests script (none by default).
  std::vector<framework::Monitor> monitors;
  framework::WindowEventHandler on_window_event;
  framework::PageLoadHandler on_page_load;
  framework::PageMessageHandler on_page_message;
  // Called with a web view's label when its page goes away (new load or destroyed).
  std::function<void(const std::string&)> on_view_gone;
  // After the hook saw a window event: tell the window's page.
  std::function<void(const std::string&, const framework::WindowEvent&)> after_window_event;
};

class HeadlessWindowManager final : public framework::WindowManager {
public:
  explicit HeadlessWindowManager(std::string app_origin);

  framework::Result<std::shared_ptr<framework::Window>> create_window(const framework::WindowOptions& options) override;
  std::shared_ptr<framework::Window> get_window(std::string_view label) const override;
  std::shared_ptr<framework::WebView> get_web_view(std::string_view label) const override;
  std::vector<std::shared_ptr<framework::Window>> windows() const override;
  std::vector<framework::Monitor> monitors() const override { return registry_->monitors; }
  void set_window_event_handler(framework::WindowEventHandler handler) override;
  void set_page_load_handler(framework::PageLoadHandler handler) override;
  void set_page_message_handler(framework::PageMessageHandler handler) override;

  void set_view_gone_handler(std::function<void(const std::string&)> handler);
  void set_after_window_event_handler(std::function<void(const std::string&, const framework::WindowEvent&)> handler);
  // Test side: the screens the display has.
  void set_monitors(std::vector<framework::Monitor> monitors) { registry_->monitors = std::move(monitors); }
  // Test side: the concrete window, for driving and inspecting it.
  std::shared_ptr<HeadlessWindow> headless_window(std::string_view label) const;
  // Every window ever created, in creation order, including destroyed ones.
  const std::vector<std::shared_ptr<HeadlessWindow>>& history() const { return history_; }

private:
  std::shared_ptr<HeadlessRegistry> registry_;
  std::vector<std::shared_ptr<HeadlessWindow>> history_;
};

}  // namespace zuvi::platform::headless

/*
 * Declares the GTK side of window management: callers create windows and find them by label, while
 * the state itself sits in a registry that the windows share.
 */
#pragma once

#include <memory>

#include "framework/window_manager.h"
#include "platform/gtk/gtk_registry.h"

namespace zuvi::platform::gtk {

class GtkWindowManager final : public framework::WindowManager {
public:
  explicit GtkWindowManager(std::shared_ptr<GtkRegistry> registry);
  ~GtkWindowManager() override;

  framework::Result<std::shared_ptr<framework::Window>> create_window(const framework::WindowOptions& options) override;
  std::shared_ptr<framework::Window> get_window(std::string_view label) const override;
  std::shared_ptr<framework::WebView> get_web_view(std::string_view label) const override;
  std::vector<std::shared_ptr<framework::Window>> windows() const override;
  std::vector<framework::Monitor> monitors() const override;
  void set_window_event_handler(framework::WindowEventHandler handler) override;
  void set_page_load_handler(framework::PageLoadHandler handler) override;
  void set_page_message_handler(framework::PageMessageHandler handler) override;

  // Same lookup as get_window but with the GTK type, for platform code that needs more than the
  // framework interface; null for an unknown label.
  std::shared_ptr<GtkWindowImpl> gtk_window(std::string_view label) const;
  // What the windows share: the web context, the app origin, the invoke key, the page handlers.
  const std::shared_ptr<GtkRegistry>& registry() const { return registry_; }

private:
  // Owned here, while windows hold it weakly and must lock it before use.
  std::shared_ptr<GtkRegistry> registry_;
};

}  // namespace zuvi::platform::gtk

/*
 * Creates windows and looks them up by label, keeping its state in a registry shared with the
 * windows and their page bridges. create_window enters a window in that registry before realizing
 * it, and the lookups read the same map. The event, page-load and page-message handlers are stored
 * there too, so code holding the registry reaches them without knowing the manager. Destruction
 * clears the handlers first and then destroys the windows.
 */
#include "platform/gtk/gtk_window_manager.h"

#include "framework/application.h"
#include "platform/gtk/gtk_monitors.h"
#include "platform/gtk/gtk_window.h"

namespace zuvi::platform::gtk {

GtkWindowManager::GtkWindowManager(std::shared_ptr<GtkRegistry> registry) : registry_(std::move(registry)) {}

GtkWindowManager::~GtkWindowManager() {
  // Windows die on the main thread with the backend; their objects may live on, inert. The
  // hooks belong to an application that is going away: they hear nothing of this.
  registry_->on_window_event = nullptr;
  registry_->on_page_load = nullptr;
  registry_->on_page_message = nullptr;
  // Taking the map out first means that a registry change made while a window is being destroyed
  // cannot disturb this loop, whose own references keep each window alive through destroy().
  auto windows = std::move(registry_->windows);
  for (auto& [label, window] : windows) (void)window->destroy();
}

framework::Result<std::shared_ptr<framework::Window>> GtkWindowManager::create_window(
    const framework::WindowOptions& options) {
  if (registry_->windows.contains(options.label)) {
    return framework::fail(framework::Error::invalid("a window with label " + options.label + " already exists"));
  }
  if (options.label.empty()) return framework::fail(framework::Error::invalid("a window needs a label"));
  auto window = std::make_shared<GtkWindowImpl>(options, registry_);
  registry_->windows.emplace(options.label, window);
  window->realize(options, framework::resolve_app_url(registry_->app_origin, options.url));
  return window;
}

std::shared_ptr<GtkWindowImpl> GtkWindowManager::gtk_window(std::string_view label) const {
  auto it = registry_->windows.find(label);
  return it == registry_->windows.end() ? nullptr : it->second;
}

std::shared_ptr<framework::Window> GtkWindowManager::get_window(std::string_view label) const {
  return gtk_window(label);
}

std::shared_ptr<framework::WebView> GtkWindowManager::get_web_view(std::string_view label) const {
  auto window = gtk_window(label);
  return window ? window->web_view() : nullptr;
}

std::vector<std::shared_ptr<framework::Window>> GtkWindowManager::windows() const {
  // A snapshot of owning pointers, so callers may create or close windows while walking it.
  std::vector<std::shared_ptr<framework::Window>> out;
  for (const auto& [label, window] : registry_->windows) out.push_back(window);
  return out;
}

std::vector<framework::Monitor> GtkWindowManager::monitors() const { return display_monitors(); }

void GtkWindowManager::set_window_event_handler(framework::WindowEventHandler handler) {
  registry_->on_window_event = std::move(handler);
}

void GtkWindowManager::set_page_load_handler(framework::PageLoadHandler handler) {
  registry_->on_page_load = std::move(handler);
}

void GtkWindowManager::set_page_message_handler(framework::PageMessageHandler handler) {
  // PageBridge reads this at each message, so a new handler applies from the next one; an empty
  // one makes it refuse the call.
  registry_->on_page_message = std::move(handler);
}

}  // namespace zuvi::platform::gtk

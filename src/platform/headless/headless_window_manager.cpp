/*
 * Creates in-memory windows and finds them again by label, all through one registry shared with
 * those windows. create_window puts each window in the label map, which the lookups read, and in
 * history_, a second strong reference that keeps it inspectable once it leaves the map. The
 * handler setters write into the same registry, so they take effect without touching the windows.
 */
#include "platform/headless/headless_window_manager.h"

#include "framework/application.h"

namespace zuvi::platform::headless {

using framework::Error;
using framework::Result;

HeadlessWindowManager::HeadlessWindowManager(std::string app_origin) : registry_(std::make_shared<HeadlessRegistry>()) {
  registry_->app_origin = std::move(app_origin);
}

Result<std::shared_ptr<framework::Window>> HeadlessWindowManager::create_window(const framework::WindowOptions& options) {
  // The label is the key, so a duplicate is refused before a window is built and the existing one
  // stays as it was.
  if (registry_->windows.contains(options.label)) {
    return framework::fail(Error::invalid("a window with label " + options.label + " already exists"));
  }
  auto url = framework::resolve_app_url(registry_->app_origin, options.url);
  auto window = std::make_shared<HeadlessWindow>(options, std::move(url), registry_);
  registry_->windows.emplace(options.label, window);
  history_.push_back(window);
  return window;
}

std::shared_ptr<framework::Window> HeadlessWindowManager::get_window(std::string_view label) const {
  return headless_window(label);
}

std::shared_ptr<HeadlessWindow> HeadlessWindowManager::headless_window(std::string_view label) const {
  // The map's std::less<> comparator accepts a string_view here without building a temporary
  // string.
  auto it = registry_->windows.find(label);
  return it == registry_->windows.end() ? nullptr : it->second;
}

std::shared_ptr<framework::WebView> HeadlessWindowManager::get_web_view(std::string_view label) const {
  auto window = headless_window(label);
  return window ? window->web_view() : nullptr;
}

std::vector<std::shared_ptr<framework::Window>> HeadlessWindowManager::windows() const {
  std::vector<std::shared_ptr<framework::Window>> out;
  // Follows the map, so the order is by label and not by creation; history_ has the creation
  // order.
  for (const auto& [label, window] : registry_->windows) out.push_back(window);
  return out;
}

void HeadlessWindowManager::set_window_event_handler(framework::WindowEventHandler handler) {
  registry_->on_window_event = std::move(handler);
}

void HeadlessWindowManager::set_page_load_handler(framework::PageLoadHandler handler) {
  registry_->on_page_load = std::move(handler);
}

void HeadlessWindowManager::set_page_message_handler(framework::PageMessageHandler handler) {
  registry_->on_page_message = std::move(handler);
}

void HeadlessWindowManager::set_view_gone_handler(std::function<void(const std::string&)> handler) {
  registry_->on_view_gone = std::move(handler);
}

void HeadlessWindowManager::set_after_window_event_handler(
    std::function<void(const std::string&, const framework::WindowEvent&)> handler) {
  registry_->after_window_event = std::move(handler);
}

}  // namespace zuvi::platform::headless

/*
 * Models a window and its page as plain fields, with no display behind them. Window commands pass
 * a common gate and then change a field; queries answer from those fields. Both classes hold the
 * registry weakly and reach its callbacks through it, so once the registry is gone they still keep
 * their state but report nothing. Loads and events run synchronously: the callbacks have returned
 * by the time the call does. Closing goes through raise, which ends in destroy unless a handler
 * prevents it.
 */
#include "platform/headless/headless_window.h"

#include <algorithm>
#include <cmath>

#include "framework/application.h"
#include "platform/headless/headless_window_manager.h"

namespace zuvi::platform::headless {

using framework::Error;
using framework::Result;
using framework::WindowEvent;
using framework::WindowEventKind;

namespace {
Error gone() { return Error::not_found("window destroyed"); }
}  // namespace

HeadlessWebView::HeadlessWebView(std::string label, std::weak_ptr<HeadlessRegistry> registry)
    : label_(std::move(label)), registry_(std::move(registry)) {}

Result<void> HeadlessWebView::navigate(const std::string& url) {
  if (!alive_) return framework::fail(gone());
  auto registry = registry_.lock();
  // Records the resolved address, or the address as given when the registry is gone.
  navigations.push_back(registry ? framework::resolve_app_url(registry->app_origin, url) : url);
  simulate_load(navigations.back());
  return {};
}

Result<void> HeadlessWebView::evaluate_script(const std::string& script) {
  if (!alive_) return framework::fail(gone());
  // The script is only recorded; nothing runs it.
  scripts.push_back(script);
  return {};
}

void HeadlessWebView::deliver_event(const std::string& event, const framework::OutJson& payload) {
  // An event for a destroyed view is dropped silently, unlike a script, which reports an error.
  if (alive_) delivered_events.emplace_back(event, payload);
}

void HeadlessWebView::page_post(std::string body, framework::PageReply reply) {
  auto registry = registry_.lock();
  // Returns without calling `reply` when nobody can handle the message.
  if (!alive_ || !registry || !registry->on_page_message) return;
  registry->on_page_message(framework::PageMessage{label_, label_, url_, std::move(body)}, std::move(reply));
}

void HeadlessWebView::simulate_load(const std::string& url) {
  auto registry = registry_.lock();
  url_ = url;
  if (!registry) return;
  // The old page is reported gone before the new one starts, so that cleaning up after the old
  // page cannot remove what the new one registers while loading. This also happens on the very
  // first load, when there was no page before.
  if (registry->on_view_gone) registry->on_view_gone(label_);
  if (registry->on_page_load) registry->on_page_load(*this, {framework::PageLoadStage::Started, url});
  if (registry->on_page_load) registry->on_page_load(*this, {framework::PageLoadStage::Finished, url});
}

// A window created hidden starts unfocused even if focus was asked for. The first load runs inside
// this constructor, so page-load callbacks arrive before the caller holds the new window.
HeadlessWindow::HeadlessWindow(const framework::WindowOptions& options, std::string resolved_url,
                               std::weak_ptr<HeadlessRegistry> registry)
    : options_(options),
      registry_(std::move(registry)),
      web_view_(std::make_shared<HeadlessWebView>(options.label, registry_)),
      visible_(options.visible),
      focused_(options.visible && options.focus),
      maximized_(options.maximized),
      fullscreen_(options.fullscreen),
      position_(options.position.value_or(framework::LogicalPosition{})),
      size_(options.size),
      min_size_(options.min_size) {
  // The address arrives already resolved, so it is recorded directly instead of going through
  // navigate.
  web_view_->navigations.push_back(resolved_url);
  web_view_->simulate_load(resolved_url);
}

// The gate for commands: it refuses a destroyed window and then plays out an armed failure. With
// fail_next_op set to "hide", show() succeeds and leaves it armed, the next hide() fails with
// fail_next_message, and the hide() after that works. The name must match the text each command
// passes here exactly.
Result<void> HeadlessWindow::check(const char* op) {
  if (!alive_) return framework::fail(gone());
  if (!fail_next_op.empty() && fail_next_op == op) {
    fail_next_op.clear();
    return framework::fail(Error::internal(fail_next_message));
  }
  return {};
}

Result<void> HeadlessWindow::show() {
  if (auto ok = check("show"); !ok) return ok;
  visible_ = true;
  return {};
}
Result<void> HeadlessWindow::hide() {
  if (auto ok = check("hide"); !ok) return ok;
  visible_ = false;
  // A hidden window cannot keep the focus, and show() does not give it back.
  focused_ = false;
  return {};
}
Result<void> HeadlessWindow::set_focus() {
  if (auto ok = check("set_focus"); !ok) return ok;
  // Sets the flag without raising a Focused event; a test that needs the event calls raise.
  focused_ = true;
  return {};
}
Result<void> HeadlessWindow::minimize() {
  if (auto ok = check("minimize"); !ok) return ok;
  minimized_ = true;
  return {};
}
Result<void> HeadlessWindow::unminimize() {
  if (auto ok = check("unminimize"); !ok) return ok;
  minimized_ = false;
  return {};
}
Result<void> HeadlessWindow::maximize() {
  if (auto ok = check("maximize"); !ok) return ok;
  maximized_ = true;
  return {};
}
Result<void> HeadlessWindow::unmaximize() {
  if (auto ok = check("unmaximize"); !ok) return ok;
  maximized_ = false;
  return {};
}
Result<void> HeadlessWindow::toggle_maximize() {
  if (auto ok = check("toggle_maximize"); !ok) return ok;
  maximized_ = !maximized_;
  return {};
}
Result<void> HeadlessWindow::set_fullscreen(bool fullscreen) {
  if (auto ok = check("set_fullscreen"); !ok) return ok;
  fullscreen_ = fullscreen;
  return {};
}
Result<void> HeadlessWindow::set_always_on_top(bool on_top) {
  if (auto ok = check("set_always_on_top"); !ok) return ok;
  always_on_top_ = on_top;
  // Counts calls, not changes, so setting the same value twice adds two.
  ++always_on_top_calls;
  return {};
}
Result<void> HeadlessWindow::request_user_attention() {
  if (auto ok = check("request_user_attention"); !ok) return ok;
  ++attention_requests;
  return {};
}
Result<void> HeadlessWindow::start_dragging() {
  if (auto ok = check("start_dragging"); !ok) return ok;
  ++drag_starts;
  return {};
}

Result<bool> HeadlessWindow::is_visible() const {
  // Queries test alive_ themselves instead of using check, so an armed failure does not affect
  // them.
  if (!alive_) return framework::fail(gone());
  return visible_;
}
Result<bool> HeadlessWindow::is_focused() const {
  if (!alive_) return framework::fail(gone());
  return focused_;
}
Result<bool> HeadlessWindow::is_minimized() const {
  if (!alive_) return framework::fail(gone());
  return minimized_;
}
Result<bool> HeadlessWindow::is_maximized() const {
  if (!alive_) return framework::fail(gone());
  return maximized_;
}
Result<bool> HeadlessWindow::is_fullscreen() const {
  if (!alive_) return framework::fail(gone());
  return fullscreen_;
}

Result<void> HeadlessWindow::set_position(framework::LogicalPosition position) {
  if (auto ok = check("set_position"); !ok) return ok;
  position_ = position;
  return {};
}
Result<void> HeadlessWindow::set_size(framework::LogicalSize size) {
  if (auto ok = check("set_size"); !ok) return ok;
  size_ = size;
  return {};
}
Result<void> HeadlessWindow::set_min_size(std::optional<framework::LogicalSize> size) {
  if (auto ok = check("set_min_size"); !ok) return ok;
  min_size_ = size;
  return {};
}

Result<framework::PhysicalPosition> HeadlessWindow::outer_position() const {
  if (!alive_) return framework::fail(gone());
  // Positions are stored in logical units and scaled on reading: 10.5 at a scale of 1.5 is 15.75,
  // which rounds to 16. A later scale change therefore alters the answer without a move.
  return framework::PhysicalPosition{static_cast<int>(std::lround(position_.x * scale)),
                                     static_cast<int>(std::lround(position_.y * scale))};
}
// There are no window decorations here, so the inner and outer positions are the same.
Result<framework::PhysicalPosition> HeadlessWindow::inner_position() const { return outer_position(); }
Result<framework::PhysicalSize> HeadlessWindow::inner_size() const {
  if (!alive_) return framework::fail(gone());
  double width = size_.width;
  double height = size_.height;
  // The minimum is applied on reading and size_ keeps what was asked for. A size of 300 by 200
  // with a minimum of 400 by 100 at scale 2 gives 800 by 400; lifting the minimum brings the width
  // back to 600.
  if (min_size_) {
    width = std::max(width, min_size_->width);
    height = std::max(height, min_size_->height);
  }
  return framework::PhysicalSize{static_cast<int>(std::lround(width * scale)),
                                 static_cast<int>(std::lround(height * scale))};
}
Result<framework::PhysicalSize> HeadlessWindow::outer_size() const { return inner_size(); }
Result<double> HeadlessWindow::scale_factor() const {
  if (!alive_) return framework::fail(gone());
  return scale;
}
Result<std::string> HeadlessWindow::title() const {
  if (!alive_) return framework::fail(gone());
  return options_.title;
}

Result<std::optional<framework::Monitor>> HeadlessWindow::current_monitor() const {
  if (!alive_) return framework::fail(gone());
  auto registry = registry_.lock();
  if (!registry || registry->monitors.empty()) return std::optional<framework::Monitor>{};
  // Scaled first, because monitor bounds are compared in physical pixels.
  const double x = position_.x * scale;
  const double y = position_.y * scale;
  for (const auto& monitor : registry->monitors) {
    // The right and bottom edges are exclusive, so neighbours do not overlap: with one monitor
    // covering 0 to 1920 and the next starting at 1920, x = 1920 belongs to the second.
    if (x >= monitor.position.x && x < monitor.position.x + monitor.size.width && y >= monitor.position.y &&
        y < monitor.position.y + monitor.size.height)
      return std::optional<framework::Monitor>{monitor};
  }
  // A window whose corner lies on no monitor is assigned to the first one.
  return std::optional<framework::Monitor>{registry->monitors.front()};
}

// Only asks for the close. The result is success even when a handler prevents it and the window
// stays open.
Result<void> HeadlessWindow::close() {
  if (auto ok = check("close"); !ok) return ok;
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  raise(event);
  return {};
}

Result<void> HeadlessWindow::destroy() {
  if (auto ok = check("destroy"); !ok) return ok;
  // Cleared before any callback runs, so a handler that calls destroy again gets "window
  // destroyed" instead of a second round of events.
  alive_ = false;
  visible_ = false;
  web_view_->mark_destroyed();
  if (auto registry = registry_.lock()) {
    // Keep this object alive while the registry lets go of it.
    std::shared_ptr<HeadlessWindow> keep;
    // Removed from the map before the callbacks, so handlers no longer find the window under its
    // label.
    if (auto it = registry->windows.find(options_.label); it != registry->windows.end()) {
      keep = it->second;
      registry->windows.erase(it);
    }
    if (registry->on_view_gone) registry->on_view_gone(options_.label);
    WindowEvent event;
    event.kind = WindowEventKind::Destroyed;
    // Sent directly because raise returns early once alive_ is false; after_window_event is
    // therefore not called for Destroyed.
    if (registry->on_window_event) registry->on_window_event(*this, event);
  }
  return {};
}

void HeadlessWindow::raise(WindowEvent event) {
  auto registry = registry_.lock();
  if (!alive_ || !registry) return;
  // Focus and scale are stored before the callbacks, so a handler that queries the window sees the
  // new values.
  if (event.kind == WindowEventKind::Focused) focused_ = event.focused;
  if (event.kind == WindowEventKind::ScaleFactorChanged) scale = event.scale_factor;
  if (registry->on_window_event) registry->on_window_event(*this, event);
  if (registry->after_window_event) registry->after_window_event(options_.label, event);
  // Read after the callbacks, once on_window_event has had its chance to prevent the close. The
  // result of destroy is dropped, so a failure armed for "destroy" leaves the window open without
  // an error.
  if (event.kind == WindowEventKind::CloseRequested && !event.close_prevented) (void)destroy();
}

}  // namespace zuvi::platform::headless

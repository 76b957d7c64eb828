/*
 * Simulates child web views by keeping their history, bounds and flags in plain fields and calling
 * the callbacks given at creation. The host builds a view, which registers itself in open_views
 * and navigates to its first address unless it is a popup. Navigation passes the callback gate,
 * then updates history and index, then reports the load. Most operations first go through check,
 * where a test can inject one failure.
 */
#include "platform/headless/scripted_native_view_host.h"

#include <algorithm>

namespace zuvi::platform::headless {

using framework::Error;
using framework::Result;

ScriptedChildView::ScriptedChildView(ScriptedNativeViewHost& host, framework::ChildViewOptions opts)
    : options(std::move(opts)), host_(host) {
  // The host keeps a raw pointer that the destructor removes, so the host must outlive its views.
  host_.open_views.push_back(this);
}

ScriptedChildView::~ScriptedChildView() {
  std::erase(host_.open_views, this);
  ++host_.closed_count;
}

Result<void> ScriptedChildView::check(const char* op) const {
  if (!fail_next_op.empty() && fail_next_op == op) {
    // Const queries such as url also use this check, hence the cast to clear the one-shot name.
    // The message text stays set.
    auto& self = const_cast<ScriptedChildView&>(*this);
    self.fail_next_op.clear();
    return framework::fail(Error::internal(fail_next_message));
  }
  return {};
}

void ScriptedChildView::load(const std::string& url) {
  if (options.callbacks.page_load) options.callbacks.page_load(framework::PageLoadStage::Started, url);
  if (options.callbacks.page_load) options.callbacks.page_load(framework::PageLoadStage::Finished, url);
}

bool ScriptedChildView::simulate_navigation(const std::string& url) {
  // Without a navigation callback everything is allowed. A refusal returns before history, index
  // or the load callbacks are touched.
  if (options.callbacks.navigation && !options.callbacks.navigation(url)) return false;
  // A new page drops the forward entries: with a, b, c and index 0, going to d leaves a, d and
  // index 1. An empty history is skipped because resizing it to index + 1 would add a blank page.
  if (!history.empty()) history.resize(index + 1);
  history.push_back(url);
  index = history.size() - 1;
  load(url);
  return true;
}

framework::ChildWebView* ScriptedChildView::simulate_new_window(const std::string& url) {
  return options.callbacks.new_window(url, std::make_shared<ScriptedNewWindowRequest>(url));
}

Result<void> ScriptedChildView::focus() {
  if (auto ok = check("focus"); !ok) return ok;
  ++focus_count;
  return {};
}

Result<void> ScriptedChildView::reload() {
  if (auto ok = check("reload"); !ok) return ok;
  ++reload_count;
  if (!history.empty()) load(history[index]);
  return {};
}

Result<void> ScriptedChildView::go_back() {
  if (auto ok = check("go_back"); !ok) return ok;
  // The gate is asked about the target before index moves, so a refusal keeps the current page.
  // From index 2 it asks about entry 1, then loads it with index at 1. A refusal, or being on the
  // first page, still returns success.
  if (index > 0 && options.callbacks.navigation(history[index - 1])) load(history[--index]);
  return {};
}

Result<void> ScriptedChildView::go_forward() {
  if (auto ok = check("go_forward"); !ok) return ok;
  if (index + 1 < history.size() && options.callbacks.navigation(history[index + 1])) load(history[++index]);
  return {};
}

Result<bool> ScriptedChildView::can_go_back() const {
  if (auto ok = check("can_go_back"); !ok) return framework::fail(ok.error());
  return index > 0;
}

Result<bool> ScriptedChildView::can_go_forward() const {
  if (auto ok = check("can_go_forward"); !ok) return framework::fail(ok.error());
  // Adding to index instead of subtracting from the size avoids unsigned wraparound when history
  // is empty: 1 < 0 is false.
  return index + 1 < history.size();
}

Result<void> ScriptedChildView::navigate(const std::string& url) {
  if (auto ok = check("navigate"); !ok) return ok;
  // The gate's verdict is dropped, so a cancelled navigation still reports success; url shows
  // whether the page changed.
  simulate_navigation(url);
  return {};
}

Result<std::string> ScriptedChildView::url() const {
  if (auto ok = check("url"); !ok) return framework::fail(ok.error());
  return history.empty() ? std::string("about:blank") : history[index];
}

Result<void> ScriptedChildView::set_bounds(const framework::ViewRect& bounds) {
  if (auto ok = check("set_bounds"); !ok) return ok;
  options.bounds = bounds;
  return {};
}

Result<framework::ViewRect> ScriptedChildView::bounds() const { return options.bounds; }

Result<void> ScriptedChildView::set_visible(bool shown) {
  if (auto ok = check("set_visible"); !ok) return ok;
  visible = shown;
  return {};
}

Result<void> ScriptedChildView::set_low_memory_target(bool low) {
  if (auto ok = check("set_low_memory_target"); !ok) return ok;
  low_memory = low;
  return {};
}

Result<std::vector<framework::ViewCookie>> ScriptedChildView::cookies(const std::string& url) {
  if (auto ok = check("cookies"); !ok) return framework::fail(ok.error());
  cookie_requests.push_back(url);
  return cookie_list;
}

ScriptedNativeViewHost::ScriptedNativeViewHost(framework::WindowManager& windows, std::filesystem::path local_data)
    : windows_(windows), local_data_(std::move(local_data)) {}

Result<std::unique_ptr<framework::ChildWebView>> ScriptedNativeViewHost::create_child_view(
    framework::ChildViewOptions options) {
  if (!windows_.get_window(options.window_label))
    return framework::fail(Error::not_found("no window " + options.window_label));
  // The hook runs before the failure test, so it can set fail_next_build for this same build.
  if (during_build) during_build();
  if (!fail_next_build.empty()) {
    auto message = std::move(fail_next_build);
    fail_next_build.clear();
    return framework::fail(Error::internal(message));
  }
  // Both values are read before options is moved into the view. A view made for a new-window
  // request starts with an empty history and reports about:blank until a navigation commits.
  const bool popup = options.new_window != nullptr;
  const std::string url = options.url;
  auto view = std::make_unique<ScriptedChildView>(*this, std::move(options));
  if (!popup) view->simulate_navigation(url);
  return std::unique_ptr<framework::ChildWebView>(std::move(view));
}

Result<std::filesystem::path> ScriptedNativeViewHost::local_data_folder() const {
  if (!local_data_error.empty()) return framework::fail(Error::not_found(local_data_error));
  return local_data_;
}

}  // namespace zuvi::platform::headless

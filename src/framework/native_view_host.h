#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.h"
#include "framework/web_view.h"

namespace zuvi::framework {

// A rectangle in logical pixels of a window's client area.
struct ViewRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// One cookie as the engine reports it.
struct ViewCookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  bool http_only = false;
  bool secure = false;
  std::optional<std::string> same_site;  // "Strict", "Lax", "None" or none
  std::optional<std::int64_t> expires;   // whole seconds since the Unix epoch
};

// What a page's request for a new window carries (its features and whatever the engine needs
// to load that window into another child view). Opaque to product code.
class NewWindowRequest {
public:
  virtual ~NewWindowRequest() = default;
};

class ChildWebView;

// What a child view reports; every callback runs on the main thread, possibly nested inside
// another call of the host (building a view or waiting for cookies runs the event loop).
struct ChildViewCallbacks {
  // A navigation (the first load included) is about to start; false cancels it.
  std::function<bool(const std::string& url)> navigation;
  // The page asked for a new window: the child view it should load into, or nullptr to refuse.
  std::function<ChildWebView*(const std::string& url, std::shared_ptr<NewWindowRequest> request)> new_window;
  std::function<void(PageLoadStage stage, const std::string& url)> page_load;
  std::function<void(const std::string& title)> title_changed;
  std::function<void(const std::string& url, const std::optional<std::string>& path, bool success)> download_finished;
  // The page asked to close its window (`window.close()`); the view stays.
  std::function<void()> close_requested;
};

struct ChildViewOptions {
  std::string window_label;           // the window the view is placed in
  std::filesystem::path data_folder;  // storage shared by every view with this folder
  bool ephemeral = false;             // nothing persists beyond the views of this session
  std::optional<std::string> user_agent;
  ViewRect bounds;
  std::string url;                            // loaded unless `new_window` is set
  std::shared_ptr<NewWindowRequest> new_window;  // a popup: the page's new window loads here
  ChildViewCallbacks callbacks;
};

// A web view placed inside a window over part of its page. Destroying the object closes the
// view. Main thread only.
class ChildWebView {
public:
  virtual ~ChildWebView() = default;

  virtual Result<void> focus() = 0;
  virtual Result<void> reload() = 0;
  virtual Result<void> go_back() = 0;
  virtual Result<void> go_forward() = 0;
  virtual Result<bool> can_go_back() const = 0;
  virtual Result<bool> can_go_forward() const = 0;
  virtual Result<void> navigate(const std::string& url) = 0;
  virtual Result<std::string> url() const = 0;
  virtual Result<void> set_bounds(const ViewRect& bounds) = 0;
  virtual Result<ViewRect> bounds() const = 0;  // logical pixels
  virtual Result<void> set_visible(bool visible) = 0;
  // A hint to trim memory while hidden; engines without such a setting ignore it.
  virtual Result<void> set_low_memory_target(bool low) = 0;
  // The cookies the engine would send to `url`; waits on the main thread, which keeps running
  // other events meanwhile.
  virtual Result<std::vector<ViewCookie>> cookies(const std::string& url) = 0;
};

// Builds child web views inside the windows of a backend.
class NativeViewHost {
public:
  virtual ~NativeViewHost() = default;

  // Builds the view as a child of the window labelled `options.window_label`, visible.
  virtual Result<std::unique_ptr<ChildWebView>> create_child_view(ChildViewOptions options) = 0;

  // The folder for per-user data that stays on this machine (the application's own subfolder).
  virtual Result<std::filesystem::path> local_data_folder() const = 0;

  // The web engine's own name and version, e.g. "WebKitGTK 2.44.1".
  virtual std::string engine_description() const = 0;
};

}  // namespace zuvi::framework

#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/page_channel.h"
#include "framework/result.h"
#include "framework/web_view.h"
#include "framework/window.h"

namespace zuvi::framework {

// Called on the main thread for every window event. For CloseRequested the hook may call
// `event.prevent_close()`; the window is destroyed after the hook otherwise.
using WindowEventHandler = std::function<void(Window& window, WindowEvent& event)>;
// Called on the main thread when a web view starts and finishes loading a page.
using PageLoadHandler = std::function<void(WebView& web_view, const PageLoadEvent& event)>;

// The registry of windows: the only record of which windows exist.
//
// Thread rules: main thread only. Handlers are installed before the loop runs.
class WindowManager {
public:
  virtual ~WindowManager() = default;

  // Creates the window and its web view. Fails with ErrorKind::InvalidArgument
  // "a window with label {} already exists" when the label is taken.
  virtual Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) = 0;

  // Live windows and web views only; nullptr / empty when there is none.
  virtual std::shared_ptr<Window> get_window(std::string_view label) const = 0;
  virtual std::shared_ptr<WebView> get_web_view(std::string_view label) const = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() const = 0;
  // The screens of the display, the primary one first; empty when the backend knows none.
  virtual std::vector<Monitor> monitors() const { return {}; }

  virtual void set_window_event_handler(WindowEventHandler handler) = 0;
  virtual void set_page_load_handler(PageLoadHandler handler) = 0;
  // Receives what pages of the app origin post through the bridge.
  virtual void set_page_message_handler(PageMessageHandler handler) = 0;
};

}  // namespace zuvi::framework

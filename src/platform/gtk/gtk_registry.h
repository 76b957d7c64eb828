#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/event_loop.h"
#include "framework/window.h"
#include "framework/window_manager.h"

namespace zuvi::platform::gtk {

class GtkWindowImpl;
class WebContext;

// What windows and web views share with their manager. Windows hold it weakly: a window
// object that outlives the backend does nothing instead of dangling.
struct GtkRegistry {
  framework::EventLoop* loop = nullptr;
  WebContext* web_context = nullptr;
  std::string app_origin;  // no trailing slash
  std::string invoke_key;
  bool automation = false;  // new web views are marked as driven by WebDriver
  std::map<std::string, std::shared_ptr<GtkWindowImpl>, std::less<>> windows;

  framework::WindowEventHandler on_window_event;
  framework::PageLoadHandler on_page_load;
  framework::PageMessageHandler on_page_message;
  // A web view's page went away (new load started, or the view was destroyed).
  std::function<void(const std::string& label)> on_view_gone;
  // After the hook saw a window event: tell the window's page.
  std::function<void(const std::string& label, const framework::WindowEvent&)> after_window_event;
  // A top-level navigation away from the app origin: hand the URL to the system.
  std::function<void(const std::string& url)> open_externally;
  // A second web-process death of one window within this time shows the error page instead of
  // reloading once more.
  std::chrono::milliseconds crash_reload_window{10000};
  // A page of the app's origin, or a frame inside it, asks for a device or the clipboard; `kind`
  // is "microphone", "camera", "camera-microphone", "display", "device-info" or "clipboard".
  // `decide` must run exactly once, on the main thread.
  std::function<void(const std::string& label, const std::string& kind, std::function<void(bool)> decide)>
      on_permission_request;
  // A window's web process died before its first page finished loading.
  std::function<void(const std::string& label)> on_first_load_crash;
};

}  // namespace zuvi::platform::gtk

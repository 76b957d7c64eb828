#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace zuvi::framework {

class WebView;

// Logical pixels are what pages and the configuration speak; physical pixels are logical
// pixels times the window's scale factor.
struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalSize {
  int width = 0;
  int height = 0;
};
struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

// A screen as the display server reports it: its place and size in physical pixels.
struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

struct Rgba {
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  std::uint8_t alpha = 255;
};

// How a window and its web view are created. `url` is either an application page relative to
// the app origin ("index.html?popout-window=x") or an absolute URL.
struct WindowOptions {
  std::string label;
  std::string title;
  std::string url = "index.html";
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  std::optional<LogicalPosition> position;  // outer position; unset lets the system place it
  bool decorations = true;                  // false: frameless, the page draws its own chrome
  bool resizable = true;
  bool visible = true;
  bool focus = true;  // false: created without taking focus
  bool maximized = false;
  bool fullscreen = false;
  Rgba background{};
  // Extra browser switches for the web view; backends translate the ones they know.
  std::optional<std::string> additional_browser_args;
};

enum class WindowEventKind {
  CloseRequested,  // the user or `close()` asked; a hook may keep the window with prevent_close()
  Destroyed,       // the window is gone; its object stays valid but every operation fails
  Resized,         // `size`: new inner size
  Moved,           // `position`: new outer position
  Focused,         // `focused`: gained (true) or lost (false) focus
  ScaleFactorChanged,  // `scale_factor`: new factor
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Resized;
  PhysicalSize size;
  PhysicalPosition position;
  bool focused = false;
  double scale_factor = 1.0;

  // Only meaningful for CloseRequested.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

// A top-level window holding exactly one web view with the same label.
//
// Thread rules: every member runs on the main thread only (post to the event loop from other
// threads). Objects are shared so a late holder never dangles: once the window is destroyed,
// `alive()` is false and operations fail with ErrorKind::NotFound "window destroyed".
class Window {
public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual bool alive() const = 0;
  virtual std::shared_ptr<WebView> web_view() const = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual Result<void> set_always_on_top(bool on_top) = 0;
  // Informational attention request (e.g. a task-bar flash) unless the window is active.
  virtual Result<void> request_user_attention() = 0;
  // Starts a system move drag that follows the pointer while the button is held.
  virtual Result<void> start_dragging() = 0;

  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;

  virtual Result<void> set_position(LogicalPosition position) = 0;  // outer position
  virtual Result<void> set_size(LogicalSize size) = 0;              // inner size
  virtual Result<void> set_min_size(std::optional<LogicalSize> size) = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<PhysicalPosition> inner_position() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<std::string> title() const = 0;
  // The screen the window is on; none when the backend cannot tell.
  virtual Result<std::optional<Monitor>> current_monitor() const { return std::optional<Monitor>{}; }

  // Raises CloseRequested; unless a hook prevents it the window is then destroyed.
  virtual Result<void> close() = 0;
  // Destroys the window at once, without a close request.
  virtual Result<void> destroy() = 0;
};

}  // namespace zuvi::framework

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace zuvi::framework {

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

// Raw 8-bit RGBA pixels, row after row (width * height * 4 bytes).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

enum class MouseButton { Left, Right, Middle };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Leave };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  bool released = true;  // Click: true on release, false on press
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  RgbaImage icon;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;  // false: the menu opens on a right click only
};

// Both run on the main thread.
using TrayMenuHandler = std::function<void(const std::string& item_id)>;
using TrayIconHandler = std::function<void(const TrayIconEvent& event)>;

// Thread rules: main thread only.
class TrayIcon {
public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Result<void> set_visible(bool visible) = 0;
  virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
};

// Thread rules: main thread only. Icons live until removed or until the process ends.
class TrayManager {
public:
  virtual ~TrayManager() = default;
  // Fails with ErrorKind::InvalidArgument when the id is taken or the image is malformed, and
  // ErrorKind::Unavailable when the desktop has no way to show a tray icon.
  virtual Result<std::shared_ptr<TrayIcon>> create(const TrayOptions& options, TrayMenuHandler on_menu,
                                                   TrayIconHandler on_icon) = 0;
  virtual std::shared_ptr<TrayIcon> get(std::string_view id) const = 0;
  virtual void remove(std::string_view id) = 0;
};

}  // namespace zuvi::framework

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/native_menu.h"
#include "framework/window_manager.h"

namespace zuvi::platform::headless {

// Popup menus without a screen: each popup stays open until the test chooses an entry or
// dismisses it, as a user would.
class ScriptedMenuHost final : public framework::NativeMenuHost {
public:
  struct Shown {
    std::string window_label;
    framework::LogicalPosition at;
    std::vector<framework::MenuEntry> items;
  };

  explicit ScriptedMenuHost(framework::WindowManager& windows) : windows_(windows) {}

  void popup(const std::string& window_label, framework::LogicalPosition at, std::vector<framework::MenuEntry> items,
             Done done) override;

  // Every menu shown so far, oldest first.
  const std::vector<Shown>& shown() const { return shown_; }
  bool is_open() const { return static_cast<bool>(open_); }
  // Closes the open menu choosing the entry `id` (which must be an enabled action or check
  // entry), or without a choice; false when no menu is open or `id` names no such entry.
  bool choose(const std::string& id);
  bool dismiss();

private:
  framework::WindowManager& windows_;
  std::vector<Shown> shown_;
  Done open_;
};

}  // namespace zuvi::platform::headless

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.h"
#include "framework/window.h"

namespace zuvi::framework {

// One entry of a popup menu. `text` is the label as shown: mnemonic markers are already gone,
// so backends show it literally (an "_" stays an underscore).
struct MenuEntry {
  enum class Kind { Action, Check, Separator, Submenu };
  Kind kind = Kind::Action;
  std::string id;  // reported back when the entry is chosen (not for separators or submenus)
  std::string text;
  bool enabled = true;
  bool checked = false;         // Check only
  std::vector<MenuEntry> items;  // Submenu only
};

// Shows popup menus over windows. Main thread only.
class NativeMenuHost {
public:
  // The chosen entry's id, or none when the menu was dismissed.
  using Done = std::function<void(Result<std::optional<std::string>>)>;

  virtual ~NativeMenuHost() = default;
  // Pops `items` up at `at` (logical pixels from the top-left corner of the window's content)
  // in the window labelled `window_label`. `done` runs exactly once, on the main thread, after
  // the menu has closed; a missing window fails at once with "window not found: {label}".
  virtual void popup(const std::string& window_label, LogicalPosition at, std::vector<MenuEntry> items,
                     Done done) = 0;
};

}  // namespace zuvi::framework

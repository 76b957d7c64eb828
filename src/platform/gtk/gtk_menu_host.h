#pragma once

#include "framework/native_menu.h"

namespace zuvi::platform::gtk {

class GtkWindowManager;

// Popup menus as GtkMenus at a point of a window's page. Labels are shown literally (no
// mnemonic parsing, so "_" stays). The menu reports after it has closed: GTK deactivates a menu
// before it activates the chosen item, so the report waits for the next idle turn.
class GtkMenuHost final : public framework::NativeMenuHost {
public:
  explicit GtkMenuHost(GtkWindowManager& windows) : windows_(windows) {}

  void popup(const std::string& window_label, framework::LogicalPosition at, std::vector<framework::MenuEntry> items,
             Done done) override;

private:
  GtkWindowManager& windows_;
};

}  // namespace zuvi::platform::gtk

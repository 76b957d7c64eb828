#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "framework/tray.h"

namespace zuvi::platform::gtk {

// Tray icons through Ayatana AppIndicator when a StatusNotifier host is on the session bus,
// otherwise through GtkStatusIcon (plain X11 system trays). With AppIndicator the host owns
// clicks: it shows the menu, and icon events are not reported.
class GtkTrayManager final : public framework::TrayManager {
public:
  // Icon images are written as PNG files under `icon_dir` (AppIndicator takes file names).
  explicit GtkTrayManager(std::filesystem::path icon_dir);
  ~GtkTrayManager() override;

  framework::Result<std::shared_ptr<framework::TrayIcon>> create(const framework::TrayOptions& options,
                                                                 framework::TrayMenuHandler on_menu,
                                                                 framework::TrayIconHandler on_icon) override;
  std::shared_ptr<framework::TrayIcon> get(std::string_view id) const override;
  void remove(std::string_view id) override;

  // Whether a StatusNotifier host is present on the session bus right now.
  static bool status_notifier_host_present();

private:
  std::filesystem::path icon_dir_;
  std::map<std::string, std::shared_ptr<framework::TrayIcon>, std::less<>> icons_;
};

}  // namespace zuvi::platform::gtk

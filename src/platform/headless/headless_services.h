#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "framework/notifier.h"
#include "framework/system_services.h"
#include "framework/tray.h"

namespace zuvi::platform::headless {

class HeadlessTrayIcon final : public framework::TrayIcon {
public:
  HeadlessTrayIcon(framework::TrayOptions options, framework::TrayMenuHandler on_menu,
                   framework::TrayIconHandler on_icon);
  const std::string& id() const override { return options.id; }
  framework::Result<void> set_visible(bool visible) override;
  framework::Result<void> set_tooltip(const std::string& tooltip) override;

  // Test side: the user picks a menu item or clicks the icon.
  void click_menu(const std::string& item_id) { on_menu_(item_id); }
  void click_icon(const framework::TrayIconEvent& event) { on_icon_(event); }

  framework::TrayOptions options;
  bool visible = true;
  std::string fail_next_visibility;  // when set, the next set_visible fails with this text

private:
  framework::TrayMenuHandler on_menu_;
  framework::TrayIconHandler on_icon_;
};

class HeadlessTrayManager final : public framework::TrayManager {
public:
  framework::Result<std::shared_ptr<framework::TrayIcon>> create(const framework::TrayOptions& options,
                                                                 framework::TrayMenuHandler on_menu,
                                                                 framework::TrayIconHandler on_icon) override;
  std::shared_ptr<framework::TrayIcon> get(std::string_view id) const override;
  void remove(std::string_view id) override;

  std::shared_ptr<HeadlessTrayIcon> icon(std::string_view id) const;
  std::string fail_next_create;  // when set, the next create fails with this text

private:
  std::map<std::string, std::shared_ptr<HeadlessTrayIcon>, std::less<>> icons_;
};

// Records each shown notification; a test settles it with `settle`.
class HeadlessNotifier final : public framework::Notifier {
public:
  struct Shown {
    framework::Notification notification;
    framework::NotificationOutcomeHandler on_outcome;
    bool settled = false;
  };

  framework::Result<void> show(const framework::Notification& notification,
                               framework::NotificationOutcomeHandler on_outcome) override;
  // Delivers the first outcome of notification `index`; later calls for it do nothing.
  void settle(std::size_t index, framework::NotificationOutcome outcome);

  std::vector<Shown> shown;
  std::string fail_next;  // when set, the next show fails with this text
};

class HeadlessClipboard final : public framework::Clipboard {
public:
  framework::Result<void> write_text(const std::string& text) override;
  framework::Result<std::string> read_text() override;
  framework::Result<void> write_files(const std::vector<std::string>& paths) override;
  framework::Result<std::vector<std::string>> read_files() override;

  std::string text;
  std::vector<std::string> files;
  std::string fail_next;  // when set, the next operation fails with this text
};

class HeadlessLauncher final : public framework::Launcher {
public:
  framework::Result<void> open_uri(const std::string& uri) override;
  std::vector<std::string> opened;
  std::string fail_next;  // when set, the next open fails with this text
};

class HeadlessSystemSession final : public framework::SystemSession {
public:
  bool shutting_down() const override { return shutting_down_flag.load(); }
  std::atomic<bool> shutting_down_flag{false};
};

}  // namespace zuvi::platform::headless

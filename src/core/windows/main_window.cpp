/*
 * Shows, raises, maximises and hides the application's windows, finding the main one by its fixed
 * label and popouts by their label prefix. show_main_window and maximize_main_window stop at the
 * first step whose error they check and return its text, while the two functions for all windows
 * ignore errors.
 */
#include "core/windows/main_window.h"

namespace zuvi::core {

bool is_popout_window_label(std::string_view label) {
  return label.size() > kPopoutPrefix.size() && label.starts_with(kPopoutPrefix);
}

std::expected<void, std::string> show_main_window(framework::Application& app) {
  auto window = app.windows().get_window(kMainWindowLabel);
  if (!window) return std::unexpected(std::string("main window not found"));
  if (auto restored = window->unminimize(); !restored) return std::unexpected(restored.error().message);
  if (auto shown = window->show(); !shown) return std::unexpected(shown.error().message);
  (void)window->set_always_on_top(true);
  // The result is kept and checked only after always-on-top is switched off, so a failed focus
  // does not leave the window pinned above the others.
  auto focused = window->set_focus();
  (void)window->set_always_on_top(false);
  if (!focused) return std::unexpected(focused.error().message);
  (void)window->request_user_attention();
  return {};
}

std::expected<void, std::string> maximize_main_window(framework::Application& app) {
  auto window = app.windows().get_window(kMainWindowLabel);
  if (!window) return std::unexpected(std::string("main window not found"));
  if (auto restored = window->unminimize(); !restored) return std::unexpected(restored.error().message);
  if (auto shown = window->show(); !shown) return std::unexpected(shown.error().message);
  if (auto maximized = window->maximize(); !maximized) return std::unexpected(maximized.error().message);
  return {};
}

void show_all_windows(framework::Application& app) {
  // Popouts go first, so the main window is raised and focused last.
  for (const auto& window : app.windows().windows()) {
    if (is_popout_window_label(window->label())) (void)window->show();
  }
  (void)show_main_window(app);
}

void hide_all_windows(framework::Application& app) {
  for (const auto& window : app.windows().windows()) (void)window->hide();
}

}  // namespace zuvi::core

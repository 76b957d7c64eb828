#include "core/windows/main_window.h"

namespace zuvi::core {

std::expected<void, std::string> show_main_window(framework::Application& app) {
  auto window = app.windows().get_window(kMainWindowLabel);
  if (!window) return std::unexpected(std::string("main window not found"));
  if (auto restored = window->unminimize(); !restored) return std::unexpected(restored.error().message);
  if (auto shown = window->show(); !shown) return std::unexpected(shown.error().message);
  (void)window->set_always_on_top(true);
  auto focused = window->set_focus();
  (void)window->set_always_on_top(false);
  if (!focused) return std::unexpected(focused.error().message);
  (void)window->request_user_attention();
  return {};
}

}  // namespace zuvi::core

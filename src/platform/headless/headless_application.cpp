#include "platform/headless/headless_application.h"

#include "framework/window_event_forwarding.h"

namespace zuvi::platform::headless {

HeadlessApplication::HeadlessApplication(std::string app_origin)
    : window_manager(app_origin), event_bus(event_loop, window_manager), origin_(std::move(app_origin)) {
  // A page that goes away takes its event listeners with it.
  window_manager.set_view_gone_handler([this](const std::string& label) { event_bus.forget_web_view(label); });
  window_manager.set_after_window_event_handler([this](const std::string& label, const framework::WindowEvent& event) {
    framework::forward_window_event_to_page(event_bus, label, event);
  });
}

}  // namespace zuvi::platform::headless

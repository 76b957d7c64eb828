/*
 * Turns a window event into a page event addressed to the window's own label, reading the event
 * fields that belong to its kind.
 */
#include "framework/window_event_forwarding.h"

namespace zuvi::framework {

void forward_window_event_to_page(EventBus& events, const std::string& window_label, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEventKind::Resized:
      (void)events.emit_to(window_label, "zuvi://window-resized",
                           {{"width", event.size.width}, {"height", event.size.height}});
      break;
    case WindowEventKind::Moved:
      (void)events.emit_to(window_label, "zuvi://window-moved", {{"x", event.position.x}, {"y", event.position.y}});
      break;
    // One kind becomes two page events: the flag picks the name, so nothing is left to send as
    // data.
    case WindowEventKind::Focused:
      (void)events.emit_to(window_label, event.focused ? "zuvi://window-focus" : "zuvi://window-blur", nullptr);
      break;
    case WindowEventKind::ScaleFactorChanged:
      (void)events.emit_to(window_label, "zuvi://window-scale-changed", {{"scaleFactor", event.scale_factor}});
      break;
    // Listed without a default, so compilers can warn about a kind that is not handled.
    case WindowEventKind::CloseRequested:
    case WindowEventKind::Destroyed:
      break;
  }
}

}  // namespace zuvi::framework

#pragma once

#include <string>

#include "framework/event_bus.h"
#include "framework/window.h"

namespace zuvi::framework {

// Tells a window's own page about its window's events, as the bridge's window listeners expect:
//   "zuvi://window-resized"        {width, height}   (physical pixels, inner size)
//   "zuvi://window-moved"          {x, y}            (physical pixels, outer position)
//   "zuvi://window-focus" / "zuvi://window-blur"     null
//   "zuvi://window-scale-changed"  {scaleFactor}
// Close requests and destruction are the shell's business and are not forwarded.
void forward_window_event_to_page(EventBus& events, const std::string& window_label, const WindowEvent& event);

}  // namespace zuvi::framework

/*
 * Reads monitors from GDK as device-pixel records and handles the choice between X11 and other
 * display backends. The backend preference must be set before the display opens; the other
 * functions query the open one.
 */
#include "platform/gtk/gtk_monitors.h"

#include <gdk/gdkx.h>

namespace zuvi::platform::gtk {

framework::Monitor monitor_info(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // With scale 2, a 1280x720 area at (1920, 0) becomes 2560x1440 at (3840, 0).
  return framework::Monitor{model ? model : "",
                            {area.x * scale, area.y * scale},
                            {area.width * scale, area.height * scale},
                            static_cast<double>(scale)};
}

std::vector<framework::Monitor> display_monitors() {
  std::vector<framework::Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary) out.push_back(monitor_info(primary));
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    // The primary is already in the list; when GDK names none, the monitors simply keep GDK's
    // order.
    if (monitor && monitor != primary) out.push_back(monitor_info(monitor));
  }
  return out;
}

bool display_places_windows() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

void prefer_x11_backend() {
  // "x11,*" tries X11 first, then whatever else is available. A GDK_BACKEND that is set but empty
  // also counts as a choice.
  if (g_getenv("GDK_BACKEND") == nullptr) gdk_set_allowed_backends("x11,*");
}

}  // namespace zuvi::platform::gtk

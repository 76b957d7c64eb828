#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "framework/window.h"

namespace zuvi::platform::gtk {

// A GDK monitor in physical pixels: GDK speaks application pixels, which the monitor's scale
// turns into device pixels.
framework::Monitor monitor_info(GdkMonitor* monitor);

// The default display's monitors, the primary one first; empty without a display.
std::vector<framework::Monitor> display_monitors();

// Whether windows go where the shell puts them: X11 honours window positions; Wayland ignores
// them and reports every position as 0, so pages offer no drag that places windows there.
bool display_places_windows();

// Before GTK opens its display: X11 (XWayland on a Wayland desktop) unless the user chose a
// backend with GDK_BACKEND, so that popout windows can be placed and dragged.
void prefer_x11_backend();

}  // namespace zuvi::platform::gtk

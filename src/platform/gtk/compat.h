#pragma once

// Version quirks of GTK3 / WebKitGTK 4.1 / Ayatana AppIndicator, each with why and when it can go.

#include <gtk/gtk.h>

// GtkStatusIcon is deprecated since GTK 3.14 but is the only tray that works without a
// StatusNotifier host (plain X11 sessions, Xvfb). Goes when we stop supporting such sessions.
#define ZUVI_BEGIN_IGNORE_GTK_DEPRECATIONS G_GNUC_BEGIN_IGNORE_DEPRECATIONS
#define ZUVI_END_IGNORE_GTK_DEPRECATIONS G_GNUC_END_IGNORE_DEPRECATIONS

#include "platform/gtk/gtk_launcher.h"

#include <gio/gio.h>

#include "platform/gtk/glib_handles.h"

namespace zuvi::platform::gtk {

framework::Result<void> GtkLauncher::open_uri(const std::string& uri) {
  GErrorPtr error;
  // Handed over unchanged, as one argument; GIO picks the handler for its scheme.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
    return framework::fail(framework::Error::io(error.message("no handler for this URI")));
  }
  return {};
}

}  // namespace zuvi::platform::gtk

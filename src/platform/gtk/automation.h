#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/gtk/gtk_registry.h"

namespace zuvi::platform::gtk {

// Lets a WebDriver client (WebKitWebDriver) drive the app's own main window. Only for test
// runs: the backend calls it when started with the automation switch, and the views it
// creates are then marked as controlled by automation. A session's request for a browsing
// context gets the main window's view (else the first window's); the app never opens windows
// for the driver. The driver reaches the process through WebKit's inspector server, which
// listens only when WEBKIT_INSPECTOR_SERVER names an address.
void allow_automation(WebKitWebContext* context, std::weak_ptr<GtkRegistry> registry, const std::string& app_name);

}  // namespace zuvi::platform::gtk

#pragma once

#include "context/app_context.h"
#include "core/startup/run.h"
#include "framework/application.h"
#include "framework/ipc/ipc_router.h"
#include "framework/result.h"

namespace zuvi::app {

// Test runs start the app with this switch to let WebKit's WebDriver drive the main window.
inline constexpr const char* kAutomationSwitch = "--zuvi-desktop-automation";

// The GTK backend for the built-in context: app id, product name, embedded assets (or the
// development server), the default window icon; writes our desktop entry on the way.
framework::Result<core::Backend> make_gtk_backend(context::AppContext& context, bool allow_automation = false);

// The framework's own command groups: events and window; on the GTK backend also the start-up
// splash view.
void install_gtk_plugins(framework::ipc::IpcRouter& router, framework::Application& app);

}  // namespace zuvi::app

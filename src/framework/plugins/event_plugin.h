#pragma once

#include "framework/event_bus.h"
#include "framework/ipc/ipc_router.h"

namespace zuvi::framework::plugins {

// The "event" group behind the bridge's event channel:
//   plugin:event|listen   {event, handler}          the page's handler id (a number)
//   plugin:event|unlisten {event, eventId}
//   plugin:event|emit     {event, payload}          to every listener
//   plugin:event|emit_to  {target, event, payload}  to the web view / window labelled target
// Listeners belong to the calling web view. Answers null; bad arguments answer their error.
void install_event_plugin(ipc::IpcRouter& router, EventBus& events);

}  // namespace zuvi::framework::plugins

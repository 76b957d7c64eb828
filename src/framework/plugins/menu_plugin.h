#pragma once

#include <memory>

#include "framework/event_bus.h"
#include "framework/ipc/ipc_router.h"
#include "framework/native_menu.h"

namespace zuvi::framework::plugins {

// Sent to the web view that popped a menu up, {id}, when one of its items is chosen; it
// reaches the page before the `popup` call answers.
inline constexpr const char* kMenuItemEvent = "zuvi://menu-item";

// The "menu" and "resources" groups behind pages' native context menus:
//   plugin:menu|new        {kind: "Menu", options: {items}}  -> [rid, id]
//       items: {item: "Separator"}, or {id, text, enabled?, checked?, items?}: `items` makes a
//       submenu, `checked` a check item. "&&" in a text shows "&"; a single "&" marks the
//       mnemonic and is dropped; "_" is shown as it is.
//   plugin:menu|popup      {rid, window?, at: {x, y}}  logical pixels in the window (the calling
//       one when `window` is absent); answers null once the menu has closed, after the chosen
//       item's event went to the caller.
//   plugin:resources|close {rid}  frees the menu; null.
// Menus belong to the web view that made them: another web view's rid is not found. Other
// commands of both groups are not taken (the router answers not found).
void install_menu_plugins(ipc::IpcRouter& router, EventBus& events, std::shared_ptr<NativeMenuHost> host);

}  // namespace zuvi::framework::plugins

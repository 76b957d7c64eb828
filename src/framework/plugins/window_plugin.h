#pragma once

#include "framework/ipc/ipc_router.h"
#include "framework/window_manager.h"

namespace zuvi::framework::plugins {

// The "window" group behind the bridge's window facilities. Each command acts on the window
// named by the argument `label`, or on the calling window when there is none; a label with no
// window answers "window not found: {}". Commands without an entry here answer not found.
//   actions (null):  close, minimize, unminimize, maximize, unmaximize, toggle_maximize,
//                    internal_toggle_maximize, set_focus, start_dragging, show, hide,
//                    set_fullscreen {value}, set_position {x, y} (logical), set_size {width, height}
//   queries:         is_fullscreen, is_maximized, is_minimized, is_focused, is_visible,
//                    is_decorated, is_resizable, is_closable, is_maximizable, is_minimizable,
//                    is_enabled, is_always_on_top (bool); scale_factor (number); title (text);
//                    inner_position, outer_position {x, y}; inner_size, outer_size
//                    {width, height} (physical pixels); get_all_windows (labels);
//                    available_monitors (list), primary_monitor, current_monitor (or null):
//                    {name, position {x, y}, size {width, height} (physical), scaleFactor}
// Which of these a page may call is the access check's business, not this group's.
void install_window_plugin(ipc::IpcRouter& router, WindowManager& windows);

}  // namespace zuvi::framework::plugins

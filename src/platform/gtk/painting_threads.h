#pragma once

namespace zuvi::platform::gtk {

// WebKit paints a page's tiles on worker threads, each holding a GL context of its own and a
// Skia resource cache beside it. On a software GL (llvmpipe: no GPU driver, virtual machines,
// remote desktops) those buffers live in the web process, 30-45 MB for our pages, which are
// light enough to paint on the thread that composites them. So, before WebKit starts, the web
// processes are told to paint there; what is drawn stays the same. A value the user set wins.
void paint_on_compositing_thread_unless_chosen();

}  // namespace zuvi::platform::gtk

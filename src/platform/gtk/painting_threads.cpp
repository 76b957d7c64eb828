#include "platform/gtk/painting_threads.h"

#include <cstdlib>

namespace zuvi::platform::gtk {

void paint_on_compositing_thread_unless_chosen() {
  // Web processes read it from the environment they inherit; "0" paints without worker threads.
  // Not overwriting keeps the user's value, "0" or any other.
  ::setenv("WEBKIT_SKIA_GPU_PAINTING_THREADS", "0", /*overwrite=*/0);
}

}  // namespace zuvi::platform::gtk

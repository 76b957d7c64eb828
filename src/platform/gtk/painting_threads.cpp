#include "platform/gtk/painting_threads.h"

#include <cstdlib>

namespace zuvi::platform::gtk {

bool paint_on_compositing_thread_unless_chosen() {
  // Web processes read it from the environment they inherit; "0" paints without worker threads.
  constexpr const char* kPaintingThreads = "WEBKIT_SKIA_GPU_PAINTING_THREADS";
  if (std::getenv(kPaintingThreads) != nullptr) return false;
  return ::setenv(kPaintingThreads, "0", 0) == 0;
}

}  // namespace zuvi::platform::gtk

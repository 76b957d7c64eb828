/*
 * Uses the existence of a marker file to carry a decision from one process to the next. The launch
 * step looks for the file and, if it is there, sets the environment switch that WebKit reads
 * later; the crash step creates it. The launch step has to come first, because the crash step
 * relies on the two flags it sets.
 */
#include "platform/gtk/renderer_fallback.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "framework/durable_file.h"

namespace zuvi::platform::gtk {

namespace {

constexpr const char* kDmabufSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kCompositingSwitch = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Set at all counts as the user's choice, "0" included.
bool is_set(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

bool RendererFallback::apply_at_launch() {
  user_chose_ = is_set(kDmabufSwitch) || is_set(kCompositingSwitch);
  if (user_chose_) return false;
  std::error_code error;
  // A path that cannot be examined also gives false here, so the launch goes on as if no crash was
  // remembered.
  if (!std::filesystem::exists(marker_, error)) return false;
  ::setenv(kDmabufSwitch, "1", 1);
  active_ = true;
  std::fprintf(stderr,
               "[zuvi-desktop] an earlier start lost its web process before the first page loaded; "
               "running with WEBKIT_DISABLE_DMABUF_RENDERER=1 (delete %s to try the DMA-BUF renderer again)\n",
               marker_.c_str());
  return true;
}

void RendererFallback::remember_first_load_crash() {
  // With active_ set the renderer was already off, so this crash is no reason to switch it off.
  if (user_chose_ || active_) return;
  std::error_code error;
  if (std::filesystem::exists(marker_, error)) return;
  std::filesystem::create_directories(marker_.parent_path(), error);
  const auto written = framework::replace_file_with(
      marker_.string(), "The main window's web process died before its first page loaded; the DMA-BUF renderer stays off.\n");
  if (!written) {
    std::fprintf(stderr, "[zuvi-desktop] cannot remember the renderer fallback in %s\n", marker_.c_str());
    return;
  }
  std::fprintf(stderr, "[zuvi-desktop] the web process died before the first page loaded; "
                       "the next start runs without the DMA-BUF renderer\n");
}

}  // namespace zuvi::platform::gtk

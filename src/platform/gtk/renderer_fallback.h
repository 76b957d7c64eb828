#pragma once

#include <filesystem>
#include <string>

namespace zuvi::platform::gtk {

// The blank-window fallback. WebKit's DMA-BUF renderer leaves windows blank (or kills the web
// process) on some GPU stacks, while switching it off breaks others; so it is switched off only
// on a machine where the main window's web process died before its first page had loaded, and
// from the next launch on (the renderer is chosen once per process). A value the user set for
// either WebKit switch always wins, and then nothing is remembered either.
class RendererFallback {
public:
  static constexpr const char* kMarkerName = "webkit-dmabuf-disabled";

  explicit RendererFallback(std::filesystem::path state_dir) : marker_(std::move(state_dir) / kMarkerName) {}

  // Before WebKit starts: switches the DMA-BUF renderer off when a crash was remembered and the
  // user set neither switch; says so in one line on standard error. Answers whether it did.
  bool apply_at_launch();

  // The main window's web process died before its first load finished.
  void remember_first_load_crash();

  bool user_chose() const { return user_chose_; }
  const std::filesystem::path& marker() const { return marker_; }

private:
  std::filesystem::path marker_;
  bool user_chose_ = false;
  bool active_ = false;
};

}  // namespace zuvi::platform::gtk

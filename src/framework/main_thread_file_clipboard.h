#pragma once

#include "framework/application.h"
#include "framework/file_clipboard.h"

namespace zuvi::framework {

// The file clipboard of a running application: hands each list to the backend's clipboard
// (`Application::clipboard()`, main thread only) by posting to the event loop, and blocks its
// caller until the main thread has set it. Works with every backend.
//
// Failure texts: a loop that has exited (or drops the work) gives `kClipboardHeldText`; an error
// of the backend gives `kClipboardUnknownPrefix` followed by its message.
class MainThreadFileClipboard final : public FileClipboard {
public:
  explicit MainThreadFileClipboard(Application& app) : app_(app) {}

  Result<void> set_files(const std::vector<std::string>& paths) override;

private:
  Application& app_;
};

}  // namespace zuvi::framework

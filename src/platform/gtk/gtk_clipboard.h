#pragma once

#include "framework/system_services.h"

namespace zuvi::platform::gtk {

// The CLIPBOARD selection. Files travel as text/uri-list plus the file-manager form
// x-special/gnome-copied-files ("copy" then one URI a line).
class GtkClipboardImpl final : public framework::Clipboard {
public:
  framework::Result<void> write_text(const std::string& text) override;
  framework::Result<std::string> read_text() override;
  framework::Result<void> write_files(const std::vector<std::string>& paths) override;
  framework::Result<std::vector<std::string>> read_files() override;
};

}  // namespace zuvi::platform::gtk

#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace zuvi::platform::gtk {

struct DesktopEntryOptions {
  std::string file_stem = "zuvi-desktop";  // the .desktop file's name, and the icon name
  std::string name = "Zuvi";
  std::string comment = "Zuvi desktop shell";
  std::filesystem::path executable;
  std::vector<std::string> url_schemes{"zuvi", "tovu"};
  std::filesystem::path applications_dir;  // usually $XDG_DATA_HOME/applications
};

// One argument of an Exec line, quoted and escaped as desktop entries require.
std::string quote_exec_argument(std::string_view argument);

// The entry's text for `options`.
std::string desktop_entry_text(const DesktopEntryOptions& options);

// Writes the entry when it is missing or out of date (the executable moved). The first time it
// is written the entry also becomes the handler of its URL schemes. Answers whether it wrote.
framework::Result<bool> install_desktop_entry(const DesktopEntryOptions& options);

}  // namespace zuvi::platform::gtk

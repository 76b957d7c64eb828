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
  // An installed app replaces an entry that starts another program (an older installation
  // place); a run from a build tree leaves such an entry, and its URL handlers, alone.
  bool installed = true;
};

// One argument of an Exec line, quoted and escaped as desktop entries require.
std::string quote_exec_argument(std::string_view argument);

// The entry's text for `options`.
std::string desktop_entry_text(const DesktopEntryOptions& options);

// Writes the entry when it is missing or out of date (the executable moved). The first time it
// is written the entry also becomes the handler of its URL schemes. An entry that is ours (it
// starts this executable, or one that no longer exists) may be updated; one that starts
// another existing program is replaced only by an installed app. Answers whether it wrote.
framework::Result<bool> install_desktop_entry(const DesktopEntryOptions& options);

}  // namespace zuvi::platform::gtk

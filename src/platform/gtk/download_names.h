#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace zuvi::platform::gtk {

// A file name a page suggested, made safe to create inside a folder: only its last path
// segment, control characters replaced, no leading dots, dashes or blanks (no hidden files, no
// names that read as command-line options), at most 200 bytes with the extension kept, and
// "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// Creates a new empty file for `name` in `folder` (made if missing) without ever replacing one:
// "name.ext", then "name (1).ext", "name (2).ext", ... The file is created exclusively, so two
// downloads of one name at once cannot pick the same path. Answers the created path.
framework::Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& folder,
                                                               const std::string& name);

// The user's download folder (XDG's DOWNLOAD directory, else ~/Downloads).
std::filesystem::path user_download_folder();

}  // namespace zuvi::platform::gtk

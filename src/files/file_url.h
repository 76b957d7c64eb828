#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/dialogs.h"

namespace zuvi::files {

// The text a dialog facility gives when a picked URL does not name a local file.
inline constexpr const char* kNotALocalPath = "URL is not a valid path";

// Turns a URL handed back by a file dialog into a local path: the URL's host must be empty or
// "localhost" (any scheme), its path absolute; each segment is percent-decoded and must be
// valid UTF-8 without "/" or NUL inside. "file:///home/a%20b/x.txt" -> "/home/a b/x.txt".
// Any other host (a remote share) has no local path here: nothing.
std::optional<std::string> file_url_to_local_path(std::string_view url);

// A picked item as the path text a command answers: a plain path as text (bytes that are not
// UTF-8 become U+FFFD), a URL through `file_url_to_local_path`; nothing when the URL is not local.
std::optional<std::string> picked_item_text(const framework::PickedItem& item);

}  // namespace zuvi::files

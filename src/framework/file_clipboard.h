#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/result.h"

namespace zuvi::framework {

// Texts the clipboard facility reports, shared by every backend.
inline constexpr const char* kClipboardHeldText =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr const char* kClipboardConversionText =
    "The image or the text that was about the be transferred to/from the clipboard could not be "
    "converted to the appropriate format.";
inline constexpr const char* kClipboardUnknownPrefix = "Unknown error while interacting with the clipboard: ";

// The system clipboard's file list, registered in the application's shared state as
// `std::shared_ptr<FileClipboard>`.
//
// Thread rules: `set_files` blocks its caller until the clipboard holds the list (or failed) and
// may be called from any thread except the main thread.
class FileClipboard {
public:
  virtual ~FileClipboard() = default;

  // Puts `paths` (absolute local paths, in this order) on the clipboard as a list of files to
  // paste, replacing what it held. Nothing changes on failure; the error's message is the
  // facility's own text (one of the texts above).
  virtual Result<void> set_files(const std::vector<std::string>& paths) = 0;
};

using FileClipboardHandle = std::shared_ptr<FileClipboard>;

}  // namespace zuvi::framework

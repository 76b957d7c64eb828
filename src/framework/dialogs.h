#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuvi::framework {

// Which system file dialog to show.
enum class FileDialogKind {
  PickFile,    // choose one existing file
  SaveFile,    // choose a path to save to
  PickFolder,  // choose one folder
};

// One named filter of a file dialog: the label shown and the extensions it admits (as given,
// normally without a dot, e.g. "png").
struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;

  bool operator==(const FileDialogFilter&) const = default;
};

// How one dialog is configured. Unset fields leave the platform's defaults in place.
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::PickFile;
  std::optional<std::string> title;
  std::optional<std::string> start_folder;
  std::optional<std::string> file_name;  // proposed name of a save dialog
  std::vector<FileDialogFilter> filters;  // in the order they are listed
  // Label of the window that owns the dialog. A window that does not exist (or has no native
  // handle yet) is no error: the dialog then has no parent.
  std::optional<std::string> parent_window;
};

// What the user chose: a plain local path, or a URL when the chooser hands back a URI (for
// items it could not map to a local path itself).
struct PickedItem {
  enum class Kind { Path, Url };
  Kind kind = Kind::Path;
  std::string text;

  bool operator==(const PickedItem&) const = default;
};

// The dialog facility, registered in the application's shared state as
// `std::shared_ptr<Dialogs>`.
//
// Thread rules: `pick_blocking` blocks its caller until the dialog closes and may be called from
// any thread except the main thread (the backend shows the dialog on the main thread and waits
// for it). Several calls may be in flight; each shows its own dialog.
class Dialogs {
public:
  virtual ~Dialogs() = default;

  // The chosen item, or nothing when the user cancelled. A platform failure also gives nothing:
  // callers cannot tell it from a cancel.
  virtual std::optional<PickedItem> pick_blocking(const FileDialogRequest& request) = 0;

  // For the end of the application (main thread): answers every dialog still open, or still on
  // its way to the screen, with nothing and closes it; later requests answer nothing at once.
  // Without it a caller waiting on a dialog that no loop will ever show again stalls shutdown.
  virtual void close_all() {}
};

using DialogsHandle = std::shared_ptr<Dialogs>;

}  // namespace zuvi::framework

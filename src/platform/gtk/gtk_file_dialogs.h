#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string_view>

#include "framework/dialogs.h"

namespace zuvi::platform::gtk {

// The system's file chooser (GtkFileChooserNative: the desktop portal's dialog where GTK is told
// to use one, GTK's own GtkFileChooserDialog otherwise), modal to its parent window.
//
// `pick_blocking` may be called from any thread but the GTK main thread: it hands the dialog to
// the main loop and waits there until the user closes it. Called on the main thread it cannot
// wait for itself and answers nothing at once (logged). `close_all` (main thread) answers every
// waiting caller with nothing and closes their dialogs; the shell calls it when it exits.
class GtkFileDialogs final : public framework::Dialogs {
public:
  // Finds the native window of a window label; called on the main thread, nullptr when there is
  // no such window (the dialog then has no parent).
  using ParentLookup = std::function<GtkWindow*(std::string_view label)>;

  explicit GtkFileDialogs(ParentLookup parent_of);
  ~GtkFileDialogs() override;

  std::optional<framework::PickedItem> pick_blocking(const framework::FileDialogRequest& request) override;
  void close_all() override;

  struct Book;  // the dialogs in flight; shared with the main-loop callbacks

private:
  ParentLookup parent_of_;
  std::shared_ptr<Book> book_;
};

class GtkBackend;

// Looks windows up in the backend's window manager (the main-thread rule applies).
GtkFileDialogs::ParentLookup backend_parent_lookup(GtkBackend& backend);

// A glob for one extension that ignores letter case ("png" -> "*.[pP][nN][gG]"); "*" admits all.
std::string extension_pattern(std::string_view extension);

}  // namespace zuvi::platform::gtk

#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zuvi::platform::gtk {

// Asks where a download goes: `answer` gets the chosen path, or nothing when the user cancels.
// May answer at once or later, but always on the main thread and exactly once.
using DownloadPathChooser =
    std::function<void(GtkWindow* parent, const std::string& suggested_name,
                       std::function<void(std::optional<std::filesystem::path>)> answer)>;

// The system's save dialog, starting in the user's download folder with the (safe) suggested
// name; it asks before replacing a file.
DownloadPathChooser native_save_dialog();

// Downloads started by app pages (exports through object URLs, links with a download name): each
// goes where the user picks in the save dialog; cancelling the dialog cancels the download.
class AppDownloads {
public:
  AppDownloads(WebKitWebContext* context, DownloadPathChooser chooser);
  ~AppDownloads();
  AppDownloads(const AppDownloads&) = delete;
  AppDownloads& operator=(const AppDownloads&) = delete;

private:
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer chooser);
  static void on_failed(WebKitDownload* download, GError* error, gpointer);

  WebKitWebContext* context_;
  // Shared with downloads in flight, which may outlive this object.
  std::shared_ptr<const DownloadPathChooser> chooser_;
  gulong started_handler_ = 0;
};

}  // namespace zuvi::platform::gtk

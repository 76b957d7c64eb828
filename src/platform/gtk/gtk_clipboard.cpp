#include "platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/glib_handles.h"

namespace zuvi::platform::gtk {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

enum Target : guint { kUriList = 1, kGnomeFiles = 2, kText = 3 };

struct FileData {
  std::string uri_list;     // text/uri-list: CRLF-terminated URIs
  std::string gnome_files;  // "copy\n" + URIs joined by "\n"
  std::string text;         // the paths, one a line, for plain-text readers
};

void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* files = static_cast<const FileData*>(data);
  const std::string& bytes = info == kUriList ? files->uri_list : info == kGnomeFiles ? files->gnome_files : files->text;
  if (info == kText) {
    gtk_selection_data_set_text(selection, bytes.c_str(), static_cast<gint>(bytes.size()));
    return;
  }
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

void release(GtkClipboard*, gpointer data) { delete static_cast<FileData*>(data); }

}  // namespace

framework::Result<void> GtkClipboardImpl::write_text(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return framework::fail(framework::Error::invalid("text is not valid UTF-8"));
  }
  gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_store(clipboard());
  return {};
}

framework::Result<std::string> GtkClipboardImpl::read_text() {
  GCharPtr text(gtk_clipboard_wait_for_text(clipboard()));
  return text.str();
}

framework::Result<void> GtkClipboardImpl::write_files(const std::vector<std::string>& paths) {
  auto* data = new FileData();
  data->gnome_files = "copy";
  for (const auto& path : paths) {
    GErrorPtr error;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri) {
      delete data;
      return framework::fail(framework::Error::invalid("not an absolute path: " + path));
    }
    data->uri_list += uri.str() + "\r\n";
    data->gnome_files += "\n" + uri.str();
    if (!data->text.empty()) data->text += "\n";
    data->text += path;
  }
  static const GtkTargetEntry targets[] = {
      {const_cast<gchar*>("text/uri-list"), 0, kUriList},
      {const_cast<gchar*>("x-special/gnome-copied-files"), 0, kGnomeFiles},
      {const_cast<gchar*>("UTF8_STRING"), 0, kText},
      {const_cast<gchar*>("text/plain;charset=utf-8"), 0, kText},
  };
  if (!gtk_clipboard_set_with_data(clipboard(), targets, G_N_ELEMENTS(targets), &provide, &release, data)) {
    delete data;
    return framework::fail(framework::Error::io("the clipboard refused the file list"));
  }
  gtk_clipboard_store(clipboard());
  return {};
}

framework::Result<std::vector<std::string>> GtkClipboardImpl::read_files() {
  std::vector<std::string> paths;
  gchar** uris = gtk_clipboard_wait_for_uris(clipboard());
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.push_back(path.str());  // non-file URIs are not files
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace zuvi::platform::gtk

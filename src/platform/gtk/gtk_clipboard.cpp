#include "platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The local files named in a list of URIs, one a line (CRLF or LF; '#' starts a comment line in
// text/uri-list). The file-manager form starts with the action ("copy" or "cut") on a line of
// its own. Only file: URIs of this machine (no host, or "localhost") whose path is UTF-8 text
// count: a page can only be given paths it can name.
std::vector<std::string> local_file_paths(std::string_view text, bool starts_with_action) {
  std::vector<std::string> paths;
  bool first = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (std::exchange(first, false) && starts_with_action) continue;
    if (line.empty() || line.front() == '#') continue;
    gchar* host_text = nullptr;
    GCharPtr path(g_filename_from_uri(line.c_str(), &host_text, nullptr));
    GCharPtr host(host_text);
    if (!path || (host && g_ascii_strcasecmp(host.get(), "localhost") != 0)) continue;
    if (!g_utf8_validate(path.get(), -1, nullptr)) continue;
    paths.push_back(path.str());
  }
  return paths;
}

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
  // File managers offer text/uri-list; some offer only their own form, x-special/gnome-copied-files.
  struct Format {
    const char* target;
    bool starts_with_action;
  };
  for (const Format format : {Format{"text/uri-list", false}, Format{"x-special/gnome-copied-files", true}}) {
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(clipboard(), gdk_atom_intern_static_string(format.target));
    if (!data) continue;
    const guchar* bytes = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    const std::string text = bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), length) : "";
    gtk_selection_data_free(data);
    if (auto paths = local_file_paths(text, format.starts_with_action); !paths.empty()) return paths;
  }
  return std::vector<std::string>{};
}

}  // namespace zuvi::platform::gtk

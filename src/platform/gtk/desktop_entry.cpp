#include "platform/gtk/desktop_entry.h"

#include <gio/gdesktopappinfo.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/durable_file.h"
#include "platform/gtk/glib_handles.h"

namespace zuvi::platform::gtk {

std::string quote_exec_argument(std::string_view argument) {
  // Reserved characters force quoting; inside quotes ", `, $ and \ take a backslash. The whole
  // line is then a string value, where a backslash is written twice.
  const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = argument.empty();
  for (char c : argument) quote = quote || reserved.find(c) != std::string_view::npos;
  std::string out;
  for (char c : argument) {
    if (c == '%') {
      out += "%%";  // a literal percent, not a field code
    } else if (c == '\\') {
      out += "\\\\\\\\";  // exec-level \\ , each backslash doubled again as a string value
    } else if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";  // exec-level backslash, doubled as a string value
      out += c;
    } else {
      out += c;
    }
  }
  return quote ? "\"" + out + "\"" : out;
}

std::string desktop_entry_text(const DesktopEntryOptions& options) {
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=" << options.name << "\n"
       << "Comment=" << options.comment << "\n"
       << "Exec=" << quote_exec_argument(options.executable.string()) << " %u\n"
       << "Icon=" << options.file_stem << "\n"
       << "Terminal=false\n"
       << "Categories=Utility;Development;\n"
       << "StartupWMClass=" << options.file_stem << "\n"
       << "MimeType=";
  for (const auto& scheme : options.url_schemes) text << "x-scheme-handler/" << scheme << ";";
  text << "\n";
  return text.str();
}

namespace {

// Whether the entry at `path` starts `executable` or a program that no longer exists: then it
// was written by a run like this one (or is stale) and may be rewritten.
bool entry_is_ours(const std::filesystem::path& path, const std::filesystem::path& executable) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) return true;  // unreadable: nothing anybody can start through it
  const char* program = g_app_info_get_executable(G_APP_INFO(info));
  const std::filesystem::path started = program ? program : "";
  g_object_unref(info);
  std::error_code error;
  if (started.empty() || !started.is_absolute() || !std::filesystem::exists(started, error)) return true;
  return std::filesystem::equivalent(started, executable, error) || started == executable;
}

}  // namespace

framework::Result<bool> install_desktop_entry(const DesktopEntryOptions& options) {
  const auto path = options.applications_dir / (options.file_stem + ".desktop");
  const auto wanted = desktop_entry_text(options);
  std::error_code error;
  const bool existed = std::filesystem::exists(path, error);
  if (existed) {
    std::ifstream current(path, std::ios::binary);
    std::stringstream have;
    have << current.rdbuf();
    if (have.str() == wanted) return false;
    if (!options.installed && !entry_is_ours(path, options.executable)) return false;
  }
  std::filesystem::create_directories(options.applications_dir, error);
  // A reader (the desktop's menu) never sees half an entry, even after a crash.
  if (auto written = framework::replace_file_with(path.string(), wanted); !written) {
    return framework::fail(framework::Error::io(
        "cannot write " + path.string() + ": " + std::error_code(written.error().error, std::generic_category()).message()));
  }
  if (!existed) {
    // Claim the schemes only on first install; later runs respect what the user chose.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    if (info) {
      for (const auto& scheme : options.url_schemes) {
        const auto type = "x-scheme-handler/" + scheme;
        g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), nullptr);
      }
      g_object_unref(info);
    }
  }
  return true;
}

}  // namespace zuvi::platform::gtk

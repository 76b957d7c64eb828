/*
 * Turns a suggested file name into a usable one and claims a file for it on disk. The intended
 * order is to clean the name first and then reserve it, because reserving joins the name to the
 * folder as it stands. Both steps split the extension off in the same way, so shortening and
 * numbering change the stem.
 */
#include "platform/gtk/download_names.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace zuvi::platform::gtk {

namespace {

constexpr std::size_t kMaxNameBytes = 200;

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t limit) {
  // text[limit] is the first byte cut off; if it continues a character, the cut moves back to that
  // character's start. With limit 4, "abc€" (6 bytes) becomes "abc".
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Splits "name.ext" at its last dot; a name without one (or only a leading one) has no extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  // The dot stays with the extension: "a.tar.gz" gives "a.tar" and ".gz".
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const auto separator = suggested.find_last_of("/\\");
  std::string_view last = separator == std::string_view::npos ? suggested : suggested.substr(separator + 1);
  std::string name;
  for (const char c : last) {
    const auto byte = static_cast<unsigned char>(c);
    name += byte < 0x20 || byte == 0x7F ? '_' : c;
  }
  // Repair comes before the length check because replacement characters can make the name longer.
  // Zero bytes are already "_", so the C string copy is complete.
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
    name = valid;
    g_free(valid);
  }
  // ".bashrc" becomes "bashrc", and ".." becomes empty and ends as "download".
  const auto first = name.find_first_not_of(".- \t");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return "download";
  if (name.size() > kMaxNameBytes) {
    auto [stem, extension] = split_extension(name);
    // An overlong extension is dropped, which also keeps the subtraction below from wrapping. A
    // 250-byte name ending in ".pdf" keeps 196 bytes of stem.
    if (extension.size() > kMaxNameBytes / 2) extension.clear();
    name = cut_utf8(stem, kMaxNameBytes - extension.size()) + extension;
  }
  return name;
}

framework::Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& folder,
                                                               const std::string& name) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return framework::fail(framework::Error::io("cannot create " + folder.string() + ": " + error.message()));
  const auto [stem, extension] = split_extension(name);
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::string candidate = attempt == 0 ? name : stem + " (" + std::to_string(attempt) + ")" + extension;
    const auto path = folder / candidate;
    // O_EXCL makes the check and the creation one step. The empty file stays behind to hold the
    // name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another number; other errors would repeat for each candidate.
    if (errno != EEXIST) {
      return framework::fail(framework::Error::io("cannot create " + path.string() + ": " + std::strerror(errno)));
    }
  }
  return framework::fail(framework::Error::io("no free file name for " + name + " in " + folder.string()));
}

std::filesystem::path user_download_folder() {
  // GLib owns this string, and it is null when no such folder is configured.
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder) return folder;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace zuvi::platform::gtk

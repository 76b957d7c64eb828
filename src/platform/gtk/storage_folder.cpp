/*
 * Checks a storage folder from the outside in, first the folder itself, then its cookie database,
 * and swaps a faulty one for an empty folder. Preparing asks for the fault text, renames the
 * folder to a free sibling name if there is one, and then creates the folder in either case.
 * Nothing is opened through SQLite; only the start of the database file is read.
 */
#include "platform/gtk/storage_folder.h"

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>

namespace zuvi::platform::gtk {

namespace {

// The explicit length keeps the closing NUL, the 16th byte of the header; built from the pointer
// alone, the view would stop at 15.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

std::string timestamp() {
  GDateTime* now = g_date_time_new_now_local();
  gchar* text = g_date_time_format(now, "%Y%m%d-%H%M%S");
  std::string out = text;
  g_free(text);
  g_date_time_unref(now);
  return out;
}

// A sibling name that is not taken yet.
std::filesystem::path aside_path(const std::filesystem::path& folder) {
  const std::string base = folder.filename().string() + ".corrupt-" + timestamp();
  std::error_code error;
  auto candidate = folder.parent_path() / base;
  // If "data.corrupt-<time>" is taken, "-1" is tried next, then "-2". The symlink test catches
  // dangling links, which exists() follows and reports as absent.
  for (int n = 1; std::filesystem::exists(candidate, error) || std::filesystem::is_symlink(candidate, error); ++n) {
    candidate = folder.parent_path() / (base + "-" + std::to_string(n));
  }
  return candidate;
}

}  // namespace

std::optional<std::string> storage_folder_fault(const std::filesystem::path& folder) {
  std::error_code error;
  // Links are not followed, so a symbolic link to a folder also counts as "not a folder".
  const auto status = std::filesystem::symlink_status(folder, error);
  if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (status.type() != std::filesystem::file_type::directory) return "it is not a folder";
  const auto cookies = folder / kCookieDatabase;
  const auto cookie_status = std::filesystem::symlink_status(cookies, error);
  if (error || cookie_status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (cookie_status.type() != std::filesystem::file_type::regular) return "its cookie database is not a file";
  if (std::filesystem::file_size(cookies, error) == 0 && !error) return std::nullopt;  // SQLite fills it in
  std::ifstream in(cookies, std::ios::binary);
  std::string header(kSqliteHeader.size(), '\0');
  // A file shorter than 16 bytes fails the read and so counts as damaged too.
  if (!in.read(header.data(), static_cast<std::streamsize>(header.size())) || header != kSqliteHeader) {
    return "its cookie database is damaged";
  }
  return std::nullopt;
}

bool prepare_storage_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (const auto fault = storage_folder_fault(folder)) {
    const auto aside = aside_path(folder);
    std::filesystem::rename(folder, aside, error);
    if (error) {
      std::fprintf(stderr, "[zuvi-desktop] web storage %s is unusable (%s) and cannot be moved aside: %s\n",
                   folder.c_str(), fault->c_str(), error.message().c_str());
      return false;
    }
    std::fprintf(stderr, "[zuvi-desktop] web storage %s was unusable (%s); moved aside to %s\n", folder.c_str(),
                 fault->c_str(), aside.c_str());
  }
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "[zuvi-desktop] cannot create web storage %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
  }
  return true;
}

}  // namespace zuvi::platform::gtk

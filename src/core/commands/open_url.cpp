#include "core/commands/open_url.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "framework/ascii_text.h"
#include "framework/system_links.h"

namespace zuvi::core {

namespace {

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && framework::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

// GLib writes and reads file URIs the way the desktop's launchers expect them.
std::string file_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// The local path of a file URI on this machine (no host, or "localhost"); none otherwise.
std::optional<std::string> local_path_of_file_uri(std::string_view uri) {
  const std::string without_suffix(uri.substr(0, uri.find_first_of("?#")));
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(without_suffix.c_str(), &host, nullptr);
  std::optional<std::string> out;
  if (path && (!host || framework::ascii_iequals(host, "localhost"))) out = std::string(path);
  g_free(path);
  g_free(host);
  return out;
}

// Names the default handler would run, install or hand to an interpreter.
constexpr std::array<std::string_view, 14> kRunnableExtensions = {
    ".desktop", ".appimage", ".sh", ".bash", ".zsh", ".csh", ".run", ".bin", ".exe", ".msi", ".bat", ".cmd", ".jar", ".com"};

bool ends_with_ignore_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && framework::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

// A file the default handler could run rather than show: an exec bit, a runnable name, or
// content that starts like a program (an ELF image, a "#!" script).
bool is_runnable_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return false;
  using std::filesystem::perms;
  if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none) return true;
  const std::string name = path.filename().string();
  for (auto extension : kRunnableExtensions)
    if (ends_with_ignore_case(name, extension)) return true;
  char head[4] = {};
  std::ifstream file(path, std::ios::binary);
  file.read(head, sizeof head);
  const auto got = file.gcount();
  return (got >= 4 && std::string_view(head, 4) == "\x7f" "ELF") || (got >= 2 && std::string_view(head, 2) == "#!");
}

std::expected<std::string, std::string> existing_path(const std::string& path) {
  std::error_code error;
  if (path.empty() || path.front() != '/' || !std::filesystem::exists(path, error))
    return std::unexpected(fmt::format("no such local file: {}", path));
  // A program is never started from a link: its folder opens in the file manager instead.
  if (is_runnable_file(path)) return file_uri(std::filesystem::path(path).parent_path().string());
  return file_uri(path);
}

// The fields of a mail link a mail program fills in; anything else ("attach", "attachment",
// headers) could make it pick up a local file or act unseen.
constexpr std::array<std::string_view, 5> kMailFields = {"to", "subject", "body", "cc", "bcc"};

// The recipients and the kept fields of a mailto: link; the fragment goes too.
std::string kept_mail_fields(const std::string& url) {
  const std::string link = url.substr(0, url.find('#'));
  const auto query_at = link.find('?');
  if (query_at == std::string::npos) return link;
  std::string out = link.substr(0, query_at);
  const std::string_view query = std::string_view(link).substr(query_at + 1);
  char separator = '?';
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const auto field = query.substr(start, end - start);
    const auto name = field.substr(0, field.find('='));
    const auto decoded = framework::percent_decode(name, {.strict = true});
    const bool kept = decoded && std::ranges::any_of(kMailFields, [&](std::string_view known) {
      return framework::ascii_iequals(*decoded, known);
    });
    if (kept) {
      out += separator;
      out += field;
      separator = '&';
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> launchable_uri(const std::string& url) {
  if (starts_with_ignore_case(url, "file://")) {
    auto path = local_path_of_file_uri(url);
    if (!path) return std::unexpected(fmt::format("not a local file: {}", url));
    return existing_path(*path);
  }
  if (!url.empty() && url.front() == '/') return existing_path(url);
  // Everything that is not a local file follows the rule every link handed to the system obeys.
  if (auto link = framework::check_system_link(url); !link) return std::unexpected(std::move(link.error().message));
  if (starts_with_ignore_case(url, "mailto:")) return kept_mail_fields(url);
  return url;
}

}  // namespace zuvi::core

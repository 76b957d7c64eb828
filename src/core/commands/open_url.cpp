#include "core/commands/open_url.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <filesystem>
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

std::expected<std::string, std::string> existing_path(const std::string& path) {
  std::error_code error;
  if (path.empty() || path.front() != '/' || !std::filesystem::exists(path, error))
    return std::unexpected(fmt::format("no such local file: {}", path));
  return file_uri(path);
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
  return url;
}

}  // namespace zuvi::core

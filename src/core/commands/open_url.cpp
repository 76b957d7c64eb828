#include "core/commands/open_url.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "framework/system_links.h"

namespace zuvi::core {

namespace {

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::string file_uri(const std::string& path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) uri.push_back(static_cast<char>(c));
    else uri += fmt::format("%{:02X}", c);
  }
  return uri;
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
    std::string_view rest = std::string_view(url).substr(7);
    if (starts_with_ignore_case(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::unexpected(fmt::format("not a local file: {}", url));
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto path = percent_decode(rest);
    if (!path) return std::unexpected(fmt::format("not a local file: {}", url));
    return existing_path(*path);
  }
  if (!url.empty() && url.front() == '/') return existing_path(url);
  // Everything that is not a local file follows the rule every link handed to the system obeys.
  if (auto link = framework::check_system_link(url); !link) return std::unexpected(std::move(link.error().message));
  return url;
}

}  // namespace zuvi::core

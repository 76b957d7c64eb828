/*
 * Turns what a file dialog hands back into a local path, or into nothing when it names no local
 * file. A URL is cut into host and path while still encoded, and only then is each segment decoded
 * and checked, so encoded characters cannot act as delimiters.
 */
#include "files/file_url.h"

#include <algorithm>

#include "files/report_text.h"
#include "framework/ascii_text.h"

namespace zuvi::files {
namespace {

// Percent-decodes one segment; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view segment) { return *framework::percent_decode(segment); }

}  // namespace

std::optional<std::string> file_url_to_local_path(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  // Cut before decoding, so "%23" and "%3F" survive as "#" and "?" in a file name. The min covers
  // a missing delimiter, where find gives npos.
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
  rest = rest.substr(0, std::min(rest.find('?'), rest.size()));

  std::string_view host;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t path_start = std::min(rest.find('/'), rest.size());
    std::string_view authority = rest.substr(0, path_start);
    rest.remove_prefix(path_start);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is left whole and then refused as not
    // local.
    if (const auto port = authority.rfind(':'); port != std::string_view::npos && authority.find(']') == std::string_view::npos) {
      authority = authority.substr(0, port);
    }
    host = authority;
  }
  if (!host.empty() && !framework::ascii_iequals(host, "localhost")) return std::nullopt;
  if (!rest.starts_with("/")) return std::nullopt;

  std::string path;
  std::size_t pos = 1;
  // With "<=", a trailing slash yields one last empty segment, so "/a/" stays "/a/" and "/" stays
  // "/".
  while (pos <= rest.size()) {
    const std::size_t next = std::min(rest.find('/', pos), rest.size());
    const std::string segment = percent_decode(rest.substr(pos, next - pos));
    // A decoded separator or NUL would change which file the path names.
    if (!is_valid_utf8(segment) || segment.find('/') != std::string::npos || segment.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    path += '/';
    path += segment;
    pos = next + 1;
  }
  return path;
}

std::optional<std::string> picked_item_text(const framework::PickedItem& item) {
  // A plain path is not parsed, so "%" or "#" in its name stays as it is.
  if (item.kind == framework::PickedItem::Kind::Path) return utf8_lossy(item.text);
  return file_url_to_local_path(item.text);
}

}  // namespace zuvi::files

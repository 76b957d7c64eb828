#include "files/file_url.h"

#include <algorithm>
#include <cctype>

#include "files/text_util.h"

namespace zuvi::files {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes one segment; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size()) {
      const int high = hex_value(segment[i + 1]);
      const int low = hex_value(segment[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += segment[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> file_url_to_local_path(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
  rest = rest.substr(0, std::min(rest.find('?'), rest.size()));

  std::string_view host;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t path_start = std::min(rest.find('/'), rest.size());
    std::string_view authority = rest.substr(0, path_start);
    rest.remove_prefix(path_start);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (const auto port = authority.rfind(':'); port != std::string_view::npos && authority.find(']') == std::string_view::npos) {
      authority = authority.substr(0, port);
    }
    host = authority;
  }
  if (!host.empty() && !equals_ignoring_case(host, "localhost")) return std::nullopt;
  if (!rest.starts_with("/")) return std::nullopt;

  std::string path;
  std::size_t pos = 1;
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
  if (item.kind == framework::PickedItem::Kind::Path) return lossy_utf8(item.text);
  return file_url_to_local_path(item.text);
}

}  // namespace zuvi::files

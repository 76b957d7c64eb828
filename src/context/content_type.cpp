/*
 * Picks an asset's content type from two fixed tables: first by the extension of its path, then by
 * the leading bytes of its content. Both tables are scanned in order and the first match wins.
 */
#include "context/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "framework/ascii_text.h"

namespace zuvi::context {
namespace {

// Keys are lower case without the dot, because the extension is lowered before comparing. Keep the
// array size equal to the number of rows: a spare row would have an empty key and give files
// without an extension an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kByExtension{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"svg", "image/svg+xml"},
    {"ico", "image/vnd.microsoft.icon"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"woff", "application/font-woff"},
    {"woff2", "application/font-woff"},
    {"ttf", "application/font-sfnt"},
    {"otf", "font/otf"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
}};

struct Signature {
  std::string_view prefix;
  std::string_view type;
};

// The wasm prefix needs its explicit length, since its leading zero byte would otherwise end the
// text at once. An empty prefix matches any content.
constexpr std::array<Signature, 9> kSignatures{{
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xff\xd8\xff", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"%PDF-", "application/pdf"},
    {"wOFF", "application/font-woff"},
    {"wOF2", "application/font-woff"},
    {std::string_view("\0asm", 4), "application/wasm"},
    {"<!DOCTYPE html", "text/html"},
}};

std::string lower(std::string_view text) { return framework::ascii_lower(text); }

// Only the last path segment counts, so "/v1.2/readme" has no extension. Neither does "/.env",
// where the dot comes first; "/a.tar.gz" gives "gz".
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot + 1);
}

}  // namespace

std::string content_type_for(std::string_view path, std::string_view content) {
  const std::string extension = lower(extension_of(path));
  for (const auto& [known, type] : kByExtension) {
    if (extension == known) return std::string(type);
  }
  for (const auto& signature : kSignatures) {
    if (content.starts_with(signature.prefix)) return std::string(signature.type);
  }
  // WebP needs its own test because bytes 4 to 7 hold a file size that varies. The length check
  // comes first, as substr(8) throws on content shorter than 8 bytes.
  if (content.size() >= 12 && content.substr(0, 4) == "RIFF" && content.substr(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

}  // namespace zuvi::context

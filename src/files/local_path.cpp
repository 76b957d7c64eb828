/*
 * Turns path text from the user into a checked absolute path, and splits paths without touching
 * the disk. Resolving trims the text, expands a leading "~" with the home folder the caller passes
 * in, and only then tests the result against the file system.
 */
#include "files/local_path.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "files/report_text.h"

namespace zuvi::files {
namespace {

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, which lets `profile_home` go on to `HOME`.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string join_home(const std::string& home, std::string_view rest) {
  if (rest.empty()) return home;
  // Avoids a doubled slash: home "/" with "docs" gives "/docs", not "//docs".
  if (!home.empty() && home.back() == '/') return home + std::string(rest);
  return home + "/" + std::string(rest);
}

}  // namespace

std::optional<std::string> profile_home() {
  if (auto value = non_empty_env("USERPROFILE")) return value;
  return non_empty_env("HOME");
}

PathParts split_path(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // `<=` allows a last pass at the end of the text, where the part is empty and dropped. Clamping
  // `npos` to the size makes `pos` step past the end and stop the loop.
  while (pos <= path.size()) {
    const std::size_t next = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, next - pos);
    // "." inside a path is no component of its own; only a leading one of a relative path is.
    if (!part.empty() && (part != "." || (!rooted && parts.empty() && pos == 0))) parts.push_back(part);
    pos = next + 1;
  }
  PathParts result;
  if (parts.empty()) return result;
  const std::string_view last = parts.back();
  if (last != ".." && last != ".") result.name = std::string(last);
  // The parent is rebuilt from the kept parts, so repeated slashes and inner "." vanish:
  // "/a//b/./c" gives "/a/b".
  std::string parent = rooted ? "/" : "";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) parent += '/';
    parent += parts[i];
  }
  result.parent = std::move(parent);
  return result;
}

std::string last_component_text(std::string_view path) {
  auto parts = split_path(path);
  return parts.name ? utf8_lossy(*parts.name) : std::string();
}

std::expected<std::string, std::string> resolve_local_file(std::string_view text,
                                                           const std::optional<std::string>& home) {
  const std::string trimmed = trim_unicode_whitespace(text);
  std::string candidate = trimmed;
  // "~name" is not expanded and fails the absolute check below. "~//docs" with home "/home/u"
  // becomes "/home/u/docs".
  if (trimmed == "~" || (trimmed.size() > 1 && trimmed[0] == '~' && is_separator(trimmed[1]))) {
    if (!home) return std::unexpected("not_found: " + utf8_lossy(trimmed));
    std::size_t rest = 1;
    while (rest < trimmed.size() && is_separator(trimmed[rest])) ++rest;
    candidate = join_home(*home, std::string_view(trimmed).substr(rest));
  }
  if (candidate.empty() || candidate.front() != '/') {
    return std::unexpected("需要绝对路径: " + utf8_lossy(trimmed));
  }
  struct stat info {};
  // `stat` follows symbolic links, so a link to a regular file passes and the link's own path is
  // returned.
  if (::stat(candidate.c_str(), &info) != 0) {
    // `errno` is saved at once because building the message may change it.
    const int error = errno;
    if (error == ENOENT) return std::unexpected("not_found: " + utf8_lossy(candidate));
    return std::unexpected(fmt::format("读取文件信息失败 {}: {}", utf8_lossy(candidate), os_error_text(error)));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected("不是文件: " + utf8_lossy(candidate));
  return candidate;
}

}  // namespace zuvi::files

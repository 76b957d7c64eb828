/*
 * Works out the home data folder from environment variables and compares entries of PATH-style
 * lists. Both jobs treat paths as text: symbolic links are not followed and the resulting folder
 * need not exist.
 */
#include "state/home_dir.h"

#include <system_error>

#include "state/process_env.h"
#include "state/unicode_text.h"

namespace zuvi::state {

namespace fs = std::filesystem;

namespace {

// Order matters, as the first variable present wins.
constexpr const char* kBaseFolderVariables[] = {
    "ZUVI_DESKTOP_HOME", "ZUVI_BUILDER_HOME", "TOVU_DESKTOP_HOME",
    "TOVU_BUILDER_HOME", "HOME",              "USERPROFILE",
};

// Root marker (if any) followed by the named components, "." dropped.
std::vector<std::string> path_components(std::string_view path) {
  // "/usr//./bin/" gives "/", "usr", "bin". A ".." is kept as a component, so "/a/../b" does not
  // equal "/b" here.
  std::vector<std::string> parts;
  if (!path.empty() && path.front() == '/') parts.emplace_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

bool same_path(std::string_view a, std::string_view b) {
  return a == b || path_components(a) == path_components(b);
}

}  // namespace

std::optional<fs::path> absolute_normalised(const fs::path& base, const fs::path& path) {
  const fs::path joined = base / path;  // an absolute `path` replaces `base`
  fs::path out;
  for (const fs::path& part : joined) {
    if (part == "/" && out.empty()) {
      out = "/";
    } else if (part.empty() || part == ".") {
      continue;
    } else if (part == "..") {
      // At the root there is nothing to remove, so "/a/../../b" ends as "/b".
      if (out.has_relative_path()) out = out.parent_path();
    } else {
      out /= part;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<fs::path> resolve_home_dir_in(const std::optional<fs::path>& working_folder) {
  const std::optional<std::string> zuvi_home = env_text("ZUVI_HOME");
  std::optional<std::string> base;
  for (const char* name : kBaseFolderVariables) {
    // Presence alone stops the search. An empty value therefore wins, and the candidate becomes
    // ".tovu" under the working folder.
    if ((base = env_raw(name))) break;
  }
  // Without a working folder the result is none, even if the candidate would be absolute.
  if (!working_folder) return std::nullopt;

  fs::path candidate;
  if (zuvi_home && !trim_setting_text(*zuvi_home).empty()) {
    candidate = fs::path(std::string(trim_setting_text(*zuvi_home)));
  } else if (base) {
    candidate = fs::path(*base) / ".tovu";
  } else {
    return std::nullopt;
  }
  return absolute_normalised(*working_folder, candidate);
}

std::optional<fs::path> resolve_home_dir() {
  std::error_code error;
  fs::path cwd = fs::current_path(error);
  if (error) return resolve_home_dir_in(std::nullopt);
  return resolve_home_dir_in(cwd);
}

std::vector<std::string> split_path_list(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = list.find(':', start);
    // "a::b" gives "a", "" and "b", and an empty list gives one empty entry.
    entries.emplace_back(list.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return entries;
}

std::vector<std::string> filter_other_paths(std::string_view list, std::string_view path) {
  std::vector<std::string> kept;
  for (std::string& entry : split_path_list(list)) {
    if (!same_path(entry, path)) kept.push_back(std::move(entry));
  }
  return kept;
}

}  // namespace zuvi::state

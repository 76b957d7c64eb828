#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zuvi::files {

// The folder a leading "~" stands for: `USERPROFILE` when set and not empty, else `HOME` when
// set and not empty (the usual variable on this platform), read anew at every call.
std::optional<std::string> profile_home();

// A path split lexically (no file system access) into the folder part and the last component.
// "/out/report.pdf" -> "/out" + "report.pdf"; "report.pdf" -> "" + "report.pdf";
// "/out/" -> "/" + "out"; "/" -> neither; "a/.." -> "a" + no name.
struct PathParts {
  std::optional<std::string> parent;
  std::optional<std::string> name;
};
PathParts split_path(std::string_view path);

// The path's last component as text, empty when it has none.
std::string last_component_text(std::string_view path);

// Cleans and checks a source path: trimmed, a leading "~" (alone or followed by a separator)
// replaced by `home`, absolute, naming an existing regular file. Errors are the texts the
// frontend relies on: "not_found: {}", "需要绝对路径: {}", "读取文件信息失败 {}: {}", "不是文件: {}".
std::expected<std::string, std::string> resolve_local_file(std::string_view text,
                                                           const std::optional<std::string>& home);

}  // namespace zuvi::files

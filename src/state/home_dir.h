#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::state {

// The home data folder: ZUVI_HOME (trimmed, when not blank), else ".tovu" inside the first of
// ZUVI_DESKTOP_HOME, ZUVI_BUILDER_HOME, TOVU_DESKTOP_HOME, TOVU_BUILDER_HOME, HOME, USERPROFILE
// that is present (even empty); made absolute against the working folder and normalised
// ("." dropped, ".." removes the component before it). None when there is no candidate or the
// working folder cannot be read. Neither created nor tested here.
std::optional<std::filesystem::path> resolve_home_dir();
// The same with the working folder given (none: it cannot be read).
std::optional<std::filesystem::path> resolve_home_dir_in(
    const std::optional<std::filesystem::path>& working_folder);

// `path` made absolute against `base` (an absolute `path` replaces it) and rebuilt component by
// component; none for an empty result.
std::optional<std::filesystem::path> absolute_normalised(const std::filesystem::path& base,
                                                         const std::filesystem::path& path);

// Splits a PATH-style list at ':' (this platform's rule); empty entries stay as empty paths.
std::vector<std::string> split_path_list(std::string_view list);

// The entries of `list`, in order, that are not the same path as `path`. Sameness is by
// component, so doubled or trailing separators and "." components make no difference; two
// identical texts are always the same.
std::vector<std::string> filter_other_paths(std::string_view list, std::string_view path);

}  // namespace zuvi::state

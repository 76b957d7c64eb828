#pragma once

#include <filesystem>
#include <optional>

namespace zuvi::framework {

// The user's data folder by the XDG base-directory rules: $XDG_DATA_HOME when it is absolute
// (a relative value is ignored, as the rules say), else ~/.local/share; none without HOME.
std::optional<std::filesystem::path> xdg_data_home();

}  // namespace zuvi::framework

/*
 * Works out the folder from the environment on each call, without checking that it exists.
 */
#include "framework/xdg_dirs.h"

#include <cstdlib>

namespace zuvi::framework {

std::optional<std::filesystem::path> xdg_data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
    return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

}  // namespace zuvi::framework

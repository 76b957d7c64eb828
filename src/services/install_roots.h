#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/service_host.h"

namespace zuvi::services {

// The folders whose executables count as this installation's own: the shell's folder, then the
// home folder, each when it can be determined.
std::vector<std::string> install_roots(const ServiceHost& host);

// Trimmed, "\" turned into "/", doubled "/" collapsed, lower-cased.
std::string normalize_path_text(std::string_view text);

// True when `path` is a root itself or lies below one ("c:/app/zuvi" does not contain
// "c:/app/zuvi-old/x").
bool path_inside_roots(std::string_view path, const std::vector<std::string>& roots);

}  // namespace zuvi::services

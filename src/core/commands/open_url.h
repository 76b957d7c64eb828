#pragma once

#include <expected>
#include <string>

namespace zuvi::core {

// What may be handed to the system launcher: http and https URLs and mailto links (no control
// characters or blanks), and local paths (absolute, or file: URLs) that exist, turned into a
// file URI. Everything else is refused with a clear error text, so a page can never make the
// launcher run a program, open an unknown scheme or read an option-like argument.
std::expected<std::string, std::string> launchable_uri(const std::string& url);

}  // namespace zuvi::core

#pragma once

#include <optional>
#include <string>

namespace zuvi::state {

// A variable read as Unicode text: none when it is unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

// A variable read as raw platform text: present even when empty or not valid UTF-8.
std::optional<std::string> env_raw(const char* name);

}  // namespace zuvi::state

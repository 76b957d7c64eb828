#pragma once

#include <expected>
#include <string>

#include "framework/application.h"

namespace zuvi::core {

inline constexpr const char* kMainWindowLabel = "main";

// Finds window "main", restores it from minimised, shows it, brings it to the front (briefly
// always-on-top) and focuses it, then asks for the user's attention. Fails with
// "main window not found" or the framework's error text of the failing step. Main thread.
std::expected<void, std::string> show_main_window(framework::Application& app);

}  // namespace zuvi::core

#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/application.h"

namespace zuvi::core {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr std::string_view kPopoutPrefix = "popout:";

// True for labels longer than the bare prefix that begin with "popout:".
bool is_popout_window_label(std::string_view label);

// Finds window "main", restores it from minimised, shows it, brings it to the front (briefly
// always-on-top) and focuses it, then asks for the user's attention. Fails with
// "main window not found" or the framework's error text of the failing step. Main thread.
std::expected<void, std::string> show_main_window(framework::Application& app);

// Restores, shows and maximises window "main"; the first error ends it. Main thread.
std::expected<void, std::string> maximize_main_window(framework::Application& app);

// Shows every popout window, then the main window (errors ignored). Main thread.
void show_all_windows(framework::Application& app);

// Hides every window (errors ignored). Main thread.
void hide_all_windows(framework::Application& app);

}  // namespace zuvi::core

#pragma once

#include "core/commands/command_table.h"

namespace zuvi::core {

// Installs the bodies the shell core answers itself: desktop_runtime_info, desktop_open_url,
// desktop_copy_text, desktop_focus_main_window and desktop_update_status.
void register_shell_commands(CommandTable& table);

// The bodies, for tests and for callers outside the dispatcher.
CommandAnswer desktop_open_url(framework::Application& app, const std::string& url);
CommandAnswer desktop_copy_text(framework::Application& app, const std::string& text);
CommandAnswer desktop_focus_main_window(framework::Application& app);
CommandAnswer desktop_update_status(state::DesktopRuntimeState& state);

}  // namespace zuvi::core

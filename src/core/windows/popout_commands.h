#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/commands/command_table.h"

namespace zuvi::core {

// At most 128 bytes, "popout:" then only ASCII letters, digits and # - . : _ (the bare prefix
// is valid). Only windows with such labels are ever created.
bool is_creatable_popout_label(std::string_view label);
// "?popout" followed by anything, at least 7 bytes.
bool is_popout_route(std::string_view route);

// Popout geometry as pages send it: every value must be finite; values beyond what any screen
// needs are clamped so no later conversion can overflow.
inline constexpr double kMaxWindowCoordinate = 100'000.0;
std::optional<double> window_coordinate(double value);

// The options of a new popout window (title "Zuvi App", frameless, created without focus, at
// least 480 x 360, the shell's browser arguments).
framework::WindowOptions popout_window_options(const std::string& label, const std::string& route, double x,
                                               double y, double width, double height,
                                               const std::optional<std::string>& browser_arguments);

// desktop_popout_tab (task), desktop_move_popout, desktop_grab_popout, desktop_dock_popout and
// desktop_list_popouts.
void register_popout_commands(CommandTable& table);

}  // namespace zuvi::core

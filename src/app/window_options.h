/*
 * Translates a window from the app's configuration into the framework's options, field by field;
 * optional settings that are absent leave the framework's defaults in place.
 */
#pragma once

#include "context/app_config.h"
#include "framework/window.h"

namespace zuvi::app {

// The framework's options for a configured window.
inline framework::WindowOptions window_options(const context::WindowConfig& config) {
  framework::WindowOptions options;
  options.label = config.label;
  options.title = config.title;
  options.url = config.url;
  options.size = {config.width, config.height};
  // One minimum is enough: the missing one becomes 0, so a min_width of 960 alone gives {960, 0}.
  if (config.min_width || config.min_height) {
    options.min_size = framework::LogicalSize{config.min_width.value_or(0), config.min_height.value_or(0)};
  }
  // A position needs both coordinates; with only one given it stays unset.
  if (config.x && config.y) options.position = framework::LogicalPosition{*config.x, *config.y};
  options.decorations = config.decorations;
  options.resizable = config.resizable;
  options.visible = config.visible;
  options.focus = config.focus;
  options.maximized = config.maximized;
  options.fullscreen = config.fullscreen;
  if (config.background_color) {
    const auto& c = *config.background_color;
    options.background = {c.r, c.g, c.b, c.a};
  }
  options.additional_browser_args = config.additional_browser_args;
  return options;
}

}  // namespace zuvi::app

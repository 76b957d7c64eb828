#pragma once

#include <cstdint>
#include <span>

namespace zuvi::context {

// The icon every window without one of its own shows: raw 8-bit RGBA pixels, row by row,
// painted at build time (src/context/tools/icon_gen.cpp).
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;  // width * height * 4 bytes
};

const WindowIcon& default_window_icon();

}  // namespace zuvi::context

#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "state/unicode_text.h"

namespace zuvi::files {

// Texts the files commands report with.

// Unicode white space trimmed from both ends, as a string of its own.
inline std::string trim_unicode_whitespace(std::string_view text) {
  return std::string(state::trim_unicode_whitespace(text));
}
using state::is_valid_utf8;
using state::utf8_lossy;

// The operating system's message for `error_number` and its code: "{} (os error {})".
std::string os_error_text(int error_number);

// An elapsed time in the largest unit whose value is at least 1 ("s", "ms", "µs", "ns"), as a
// decimal without trailing zeros: 1.5ms, 830µs, 2s.
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace zuvi::files

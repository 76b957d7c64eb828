#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zuvi::files {

// Removes Unicode white space (the White_Space property: U+0085 counts, U+FEFF does not) from
// both ends of UTF-8 text.
std::string trim_unicode_whitespace(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Path bytes as text: every byte sequence that is not valid UTF-8 becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The operating system's message for `error_number` and its code: "{} (os error {})".
std::string os_error_text(int error_number);

// An elapsed time in the largest unit whose value is at least 1 ("s", "ms", "µs", "ns"), as a
// decimal without trailing zeros: 1.5ms, 830µs, 2s.
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace zuvi::files

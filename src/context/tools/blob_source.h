#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zuvi::context::tools {

// C++ source that links the bytes of `blob` into the executable's read-only data under the C
// symbol `symbol` (an assembler .incbin), followed by its extern declaration. The bytes never
// pass through the compiler, so even a large table compiles in a moment.
std::string incbin_source(std::string_view symbol, const std::filesystem::path& blob);

// `text` as a C++ string literal (octal escapes for anything but plain printable ASCII).
std::string cpp_string_literal(std::string_view text);

// Writes `contents` to `path`; throws std::runtime_error on failure.
void write_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace zuvi::context::tools

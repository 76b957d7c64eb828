/*
 * Formats system errors and elapsed times as short text for messages.
 */
#include "files/report_text.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>

namespace zuvi::files {
std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message (possibly a static string, not the buffer).
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, error_number);
}

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  // A negative duration is treated as zero and prints "0ns".
  const std::uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
  struct Unit {
    std::uint64_t divisor;
    int digits;
    const char* name;
  };
  static constexpr Unit units[] = {
      {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}, {1, 0, "ns"}};
  for (const auto& unit : units) {
    // The last unit is never skipped, so zero nanoseconds still finds one.
    if (ns < unit.divisor && unit.divisor != 1) continue;
    std::string text = std::to_string(ns / unit.divisor);
    if (unit.digits > 0 && ns % unit.divisor != 0) {
      // Zero-padding keeps the decimal places right: 1,050,000 ns leaves 50,000, padded to
      // "050000" and stripped to "05", giving "1.05ms". Without padding it would read "1.5ms".
      std::string fraction = fmt::format("{:0{}}", ns % unit.divisor, unit.digits);
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      text += "." + fraction;
    }
    return text + unit.name;
  }
  return "0ns";
}

}  // namespace zuvi::files

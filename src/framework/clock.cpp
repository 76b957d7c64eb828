/*
 * Reads time from the system clocks or from a counter moved by hand. ManualClock derives both
 * readings from one atomic count, which keeps them in step.
 */
#include "framework/clock.h"

namespace zuvi::framework {

std::int64_t SystemClock::wall_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::time_point SystemClock::steady_now() const {
  return std::chrono::steady_clock::now();
}

const Clock& SystemClock::instance() {
  // Built on first use; C++ guarantees that this is thread-safe.
  static const SystemClock clock;
  return clock;
}

ManualClock::ManualClock(std::int64_t start_wall_ms) : start_wall_ms_(start_wall_ms) {}

std::int64_t ManualClock::wall_ms() const { return start_wall_ms_ + elapsed_ms_.load(); }

std::chrono::steady_clock::time_point ManualClock::steady_now() const {
  // Counts from the steady clock's zero, without the starting wall time.
  return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(elapsed_ms_.load());
}

void ManualClock::advance(std::chrono::milliseconds by) { elapsed_ms_ += by.count(); }

}  // namespace zuvi::framework

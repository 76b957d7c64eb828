#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zuvi::framework {

// Time source injected wherever behaviour depends on time (crash-loop windows, probe
// deadlines, update throttling), so tests can move time by hand instead of sleeping.
// Implementations are thread-safe.
class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch (time stamps shown to users and stored in state).
  virtual std::int64_t wall_ms() const = 0;
  // Monotonic time for intervals and deadlines.
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
};

class SystemClock final : public Clock {
public:
  std::int64_t wall_ms() const override;
  std::chrono::steady_clock::time_point steady_now() const override;
  // The process-wide instance used when no clock is injected.
  static const Clock& instance();
};

// A clock that only moves when told to. Both readings advance together.
class ManualClock final : public Clock {
public:
  explicit ManualClock(std::int64_t start_wall_ms = 1'700'000'000'000);
  std::int64_t wall_ms() const override;
  std::chrono::steady_clock::time_point steady_now() const override;
  void advance(std::chrono::milliseconds by);

private:
  std::int64_t start_wall_ms_;
  std::atomic<std::int64_t> elapsed_ms_{0};
};

}  // namespace zuvi::framework

#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace zuvi::framework {

// Marker returned by every access to a group whose previous holder threw while holding it.
struct Poisoned {};

// One group of shared state behind its own mutex.
//
// Rules the shell relies on:
//  - The lock is held only to copy in or out (or for a short edit); never call out to other
//    groups, the event loop or I/O while holding it.
//  - An exception escaping an edit poisons the group for good: every later access reports
//    `Poisoned`, and each caller picks its own fallback. Nothing ever ends the process.
template <typename T>
class Guarded {
public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Copy the value out.
  std::expected<T, Poisoned> get() const {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(Poisoned{});
    return value_;
  }

  // Replace the value.
  std::expected<void, Poisoned> set(T next) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(Poisoned{});
    value_ = std::move(next);
    return {};
  }

  // Run a short edit under the lock; its result is copied out. If the edit throws, the group
  // is poisoned and the exception propagates to the caller.
  template <typename Fn>
  auto with(Fn&& edit) -> std::expected<std::invoke_result_t<Fn, T&>, Poisoned> {
    using R = std::invoke_result_t<Fn, T&>;
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(Poisoned{});
    try {
      if constexpr (std::is_void_v<R>) {
        std::invoke(std::forward<Fn>(edit), value_);
        return {};
      } else {
        return std::invoke(std::forward<Fn>(edit), value_);
      }
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace zuvi::framework

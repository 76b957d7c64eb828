#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace zuvi::framework {

// Typed shared state: each type is registered once before the application is built and then
// fetched by type from any thread for the life of the registry.
class StateRegistry {
public:
  // Registers `T` built from `args`. Returns false (and keeps the first value) when `T` is
  // already registered.
  template <typename T, typename... Args>
  bool manage(Args&&... args) {
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // Fetches `T`. Fetching a type that was never registered is a programming error: the
  // process ends with "state() called before manage() for <type>".
  template <typename T>
  T& state() const {
    return *static_cast<T*>(find(std::type_index(typeid(T))));
  }

  template <typename T>
  bool has() const {
    std::lock_guard lock(mutex_);
    return values_.contains(std::type_index(typeid(T)));
  }

private:
  void* find(std::type_index type) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// Human-readable form of a compiler type name, for diagnostics.
std::string demangle(const char* mangled);

}  // namespace zuvi::framework

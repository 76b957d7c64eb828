#include "framework/state_registry.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace zuvi::framework {

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

void* StateRegistry::find(std::type_index type) const {
  {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(type); it != values_.end()) return it->second.get();
  }
  // A missing registration is a bug in start-up order, not a runtime condition to recover from.
  const std::string name = demangle(type.name());
  std::fprintf(stderr, "state() called before manage() for %s\n", name.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace zuvi::framework

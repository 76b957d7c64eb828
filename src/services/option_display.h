#pragma once

#include <string>

namespace zuvi::services {

// Display form of an optional value as the console and events show it: Some(n) or None.
template <typename T>
std::string some_or_none(const T& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

}  // namespace zuvi::services

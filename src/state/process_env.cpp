/*
 * Copies environment variables into owned strings, with env_text adding a UTF-8 check on top of
 * env_raw, so a null from getenv never reaches a string constructor.
 */
#include "state/process_env.h"

#include <cstdlib>

#include "state/unicode_text.h"

namespace zuvi::state {

std::optional<std::string> env_raw(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_text(const char* name) {
  auto value = env_raw(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace zuvi::state

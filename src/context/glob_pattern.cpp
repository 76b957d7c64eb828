#include "context/glob_pattern.h"

#include <fnmatch.h>

#include <fmt/format.h>

namespace zuvi::context {

framework::Result<GlobPattern> GlobPattern::parse(std::string_view text) {
  if (text.empty()) return framework::fail(framework::Error::invalid("empty window pattern"));
  if (text.find_first_of("[]{}\\") != std::string_view::npos) {
    return framework::fail(framework::Error::invalid(fmt::format("unsupported window pattern: {}", text)));
  }
  return GlobPattern(std::string(text));
}

bool GlobPattern::matches(std::string_view label) const {
  // Without flags "*" also spans "/" and a leading "." is an ordinary character, as labels need.
  return ::fnmatch(text_.c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace zuvi::context

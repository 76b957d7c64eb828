#include "context/glob_pattern.h"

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
  // Iterative wildcard match with one back-tracking point: linear in practice, no recursion.
  std::size_t p = 0, s = 0, star = std::string::npos, resume = 0;
  while (s < label.size()) {
    if (p < text_.size() && (text_[p] == '?' || text_[p] == label[s])) {
      ++p;
      ++s;
    } else if (p < text_.size() && text_[p] == '*') {
      star = p++;
      resume = s;
    } else if (star != std::string::npos) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < text_.size() && text_[p] == '*') ++p;
  return p == text_.size();
}

}  // namespace zuvi::context

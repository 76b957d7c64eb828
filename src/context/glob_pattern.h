#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"

namespace zuvi::context {

// A pattern over window labels: "*" matches any run of characters (an empty one too), "?" any
// one character, everything else itself.
class GlobPattern {
public:
  // Fails on an empty pattern and on syntax this matcher does not support ("[", "]", "{", "}",
  // "\\"), so a pattern never silently means something else than it reads.
  static framework::Result<GlobPattern> parse(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

private:
  explicit GlobPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace zuvi::context

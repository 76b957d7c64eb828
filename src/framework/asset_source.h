#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"

namespace zuvi::framework {

struct Asset {
  std::string mime_type;
  std::string bytes;  // decompressed content
};

// What the app scheme serves. The backend hands over the request path (leading "/", no query
// or fragment, percent-decoded); the source applies its own lookup fallbacks and answers
// ErrorKind::NotFound when nothing matches. Thread rules: any thread; it must be safe to call
// concurrently.
class AssetSource {
public:
  virtual ~AssetSource() = default;
  virtual Result<Asset> load(std::string_view path) const = 0;
};

}  // namespace zuvi::framework

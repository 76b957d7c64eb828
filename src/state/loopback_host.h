#pragma once

#include <string_view>

#include "framework/ascii_text.h"

namespace zuvi::state {

// True for exactly "::1" (brackets are the caller's to remove), "localhost" in any ASCII case,
// or any text of at least four bytes beginning with "127.".
inline bool is_loopback_host(std::string_view host) {
  if (host == "::1") return true;
  if (framework::ascii_iequals(host, "localhost")) return true;
  return host.size() >= 4 && host.starts_with("127.");
}

}  // namespace zuvi::state

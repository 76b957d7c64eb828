#pragma once

#include <string_view>

namespace zuvi::state {

// True for exactly "::1" (brackets are the caller's to remove), "localhost" in any ASCII case,
// or any text of at least four bytes beginning with "127.".
inline bool is_loopback_host(std::string_view host) {
  if (host == "::1") return true;
  if (host.size() == 9) {
    constexpr std::string_view kLocalhost = "localhost";
    bool equal = true;
    for (std::size_t i = 0; i < 9; ++i) {
      char c = host[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      equal = equal && c == kLocalhost[i];
    }
    if (equal) return true;
  }
  return host.size() >= 4 && host.starts_with("127.");
}

}  // namespace zuvi::state

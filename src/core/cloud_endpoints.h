#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::core {

// A cloud host as it appears in a base URL (letter case kept) and its port.
struct CloudEndpoint {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const CloudEndpoint&) const = default;
};

// The http(s) endpoints of the given base URLs, without duplicates, in first-seen order. URLs
// of other schemes, without "://", or with an unusable port give nothing.
std::vector<CloudEndpoint> cloud_endpoints(const std::vector<std::string>& urls);
std::optional<CloudEndpoint> parse_cloud_endpoint(std::string_view url);

// One proxy of a proxy server list: "scheme=address" or a bare address.
struct ProxyEntry {
  std::optional<std::string> scheme;  // ASCII lower-cased
  std::string address;                // trimmed
  bool operator==(const ProxyEntry&) const = default;
};

// Splits "http=127.0.0.1:7890;https=…" at ';'. None ("void") when a part has a blank scheme or
// a blank address; blank parts are skipped.
std::optional<std::vector<ProxyEntry>> parse_proxy_server(std::string_view text);

// The host of a proxy address: inside "[…]" (to the end without "]"), before the only ":", or
// the whole address.
std::string proxy_entry_host(std::string_view address);

}  // namespace zuvi::core

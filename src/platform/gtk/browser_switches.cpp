/*
 * Turns one space-separated line of switches into proxy, autoplay and media settings. The text is
 * cut into tokens, each token into a name and a value, and the proxy values are cut again at ";"
 * by the same splitter. Both proxy switches fill one shared ProxyConfig and may come in either
 * order, so what depends on both is settled after the last token.
 */
#include "platform/gtk/browser_switches.h"

#include <algorithm>

namespace zuvi::platform::gtk {

namespace {

// Pieces that are empty after trimming are dropped: "a;; b" gives "a" and "b". Quotes have no
// meaning here, so a value with a space in it is cut in two.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The last piece leaves start at size() + 1, which ends the loop.
  while (start <= text.size()) {
    auto end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string part(text.substr(start, end - start));
    // trim blanks
    const auto first = part.find_first_not_of(" \t");
    const auto last = part.find_last_not_of(" \t");
    part = first == std::string::npos ? "" : part.substr(first, last - first + 1);
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::string as_proxy_uri(const std::string& address, std::string_view default_scheme) {
  if (address.find("://") != std::string::npos) return address;
  return std::string(default_scheme) + "://" + address;
}

// "host:port" or "scheme=host:port" entries joined with ";".
void parse_proxy_server(const std::string& value, ProxyConfig& proxy) {
  for (const auto& entry : split(value, ';')) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) {
      // A plain entry overwrites the default, so it wins over a SOCKS entry on either side of it;
      // of several plain ones the last stays.
      proxy.default_proxy = as_proxy_uri(entry, "http");
      continue;
    }
    const auto scheme = entry.substr(0, eq);
    const auto address = entry.substr(eq + 1);
    if (scheme.empty() || address.empty()) continue;
    if (scheme == "socks") {
      // A SOCKS entry serves every scheme that has no entry of its own.
      if (proxy.default_proxy.empty()) proxy.default_proxy = as_proxy_uri(address, "socks");
      continue;
    }
    proxy.per_scheme.emplace_back(scheme, as_proxy_uri(address, "http"));
  }
}

void parse_bypass_list(const std::string& value, ProxyConfig& proxy) {
  for (const auto& host : split(value, ';')) {
    if (host == "<local>") {
      // The nearest WebKit form of "this machine": the loopback names and ranges.
      for (const char* local : {"localhost", "127.0.0.0/8", "::1"}) proxy.ignore_hosts.emplace_back(local);
    } else {
      proxy.ignore_hosts.push_back(host);
    }
  }
}

}  // namespace

BrowserSwitches parse_browser_switches(std::string_view text) {
  BrowserSwitches switches;
  for (const auto& token : split(text, ' ')) {
    const auto eq = token.find('=');
    const auto name = token.substr(0, eq);
    // Cutting at the first "=" leaves later ones in the value: "--proxy-server=http=a:1" yields
    // "http=a:1", which the proxy parser splits again.
    const auto value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
    if (name == "--proxy-server") {
      parse_proxy_server(value, switches.proxy);
      switches.has_proxy = !switches.proxy.default_proxy.empty() || !switches.proxy.per_scheme.empty();
    } else if (name == "--proxy-bypass-list") {
      parse_bypass_list(value, switches.proxy);
    } else if (name == "--autoplay-policy") {
      switches.autoplay_without_gesture = value == "no-user-gesture-required";
    } else if (name == "--use-fake-ui-for-media-stream") {
      switches.grant_media_without_prompt = true;
    }
  }
  // Bypass hosts mean nothing without a proxy. Clearing them inside the loop would lose a list
  // that stands before its proxy switch.
  if (!switches.has_proxy) switches.proxy.ignore_hosts.clear();
  return switches;
}

}  // namespace zuvi::platform::gtk

/*
 * Works out whether the web views need explicit proxy switches, and splits such a switch string
 * back into its two values. The builder is a chain of early exits: the settings, the parsed proxy
 * entries, the remote endpoints and the probe answers can each end it without a result. The probe
 * is the one slow step, so it runs after the cheap checks have passed. The parser depends on the
 * exact text the builder formats, so the two must change together.
 */
#include "core/proxy_bypass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "state/loopback_host.h"
#include "state/unicode_text.h"

namespace zuvi::core {

namespace {

std::string_view trim(std::string_view text) { return state::trim_unicode_whitespace(text); }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> build_proxy_arguments(const SystemProxySettings& settings,
                                                 const std::vector<CloudEndpoint>& endpoints,
                                                 std::shared_ptr<EndpointProber> prober) {
  if (!settings.enabled || settings.auto_config_url || !settings.proxy_server) return std::nullopt;

  const auto entries = parse_proxy_server(*settings.proxy_server);
  if (!entries || entries->empty()) return std::nullopt;
  // One proxy entry outside loopback is enough to give up, even when the others are local.
  for (const auto& entry : *entries) {
    if (!state::is_loopback_host(proxy_entry_host(entry.address))) return std::nullopt;
  }

  std::vector<CloudEndpoint> remote;
  for (const auto& endpoint : endpoints) {
    if (!trim(endpoint.host).empty() && !state::is_loopback_host(endpoint.host))
      remote.push_back(endpoint);
  }
  if (remote.empty()) return std::nullopt;

  const std::vector<std::string> answered = collect_reachable_hosts(remote, std::move(prober));
  std::vector<std::string> bypass;
  // Walks the endpoints rather than the answers, so the bypass list keeps the configured order and
  // not the order in which probes happened to finish.
  for (const auto& endpoint : remote) {
    if (std::find(answered.begin(), answered.end(), endpoint.host) != answered.end())
      bypass.push_back(endpoint.host);
  }
  if (bypass.empty()) return std::nullopt;

  if (settings.proxy_override) {
    std::string_view rest = *settings.proxy_override;
    while (true) {
      // With no further ";" the end is npos, and substr then takes the whole remainder.
      // "localhost; *.lan;;" adds "localhost" and "*.lan"; the empty pieces and exact repeats are
      // skipped.
      const auto end = rest.find(';');
      const std::string part(trim(rest.substr(0, end)));
      if (!part.empty() && std::find(bypass.begin(), bypass.end(), part) == bypass.end())
        bypass.push_back(part);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  std::vector<std::string> servers;
  for (const auto& entry : *entries) {
    servers.push_back(entry.scheme ? fmt::format("{}={}", *entry.scheme, entry.address) : entry.address);
  }
  std::string arguments =
      fmt::format("--proxy-server={} --proxy-bypass-list={}", join(servers, ";"), join(bypass, ";"));
  std::fputs(fmt::format("[zuvi-desktop] cloud proxy bypass (shell profile only): {}\n", arguments).c_str(),
             stdout);
  std::fflush(stdout);
  return arguments;
}

std::optional<ProxySwitches> parse_proxy_switches(const std::string& browser_arguments) {
  constexpr std::string_view kServer = "--proxy-server=";
  // The leading space belongs to the marker, so the server value ends right before it.
  constexpr std::string_view kBypass = " --proxy-bypass-list=";
  const auto server_at = browser_arguments.find(kServer);
  if (server_at == std::string::npos) return std::nullopt;
  const auto bypass_at = browser_arguments.find(kBypass, server_at);
  if (bypass_at == std::string::npos) return std::nullopt;
  const auto value_start = bypass_at + kBypass.size();
  // The bypass value runs to the next space or the end of the text, so switches appended later
  // stay out of it.
  const auto value_end = browser_arguments.find(' ', value_start);
  return ProxySwitches{
      browser_arguments.substr(server_at + kServer.size(), bypass_at - server_at - kServer.size()),
      browser_arguments.substr(value_start, value_end == std::string::npos ? std::string::npos
                                                                           : value_end - value_start)};
}

}  // namespace zuvi::core

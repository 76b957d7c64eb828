/*
 * Decides whether a page may invoke a command. The window patterns are parsed once into the grant;
 * each call is then judged by its origin, its web view, its window label and, for plugin commands,
 * a binary search in a sorted command table.
 */
#include "context/capability_grant.h"

#include <algorithm>

namespace zuvi::context {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// True when `cmd` ("plugin:<group>|<command>") is one of `table` (sorted).
bool resolves_in(std::span<const ResolvedCommand> table, std::string_view cmd) {
  if (!cmd.starts_with(kPluginPrefix)) return false;
  cmd.remove_prefix(kPluginPrefix.size());
  const auto bar = cmd.find('|');
  if (bar == std::string_view::npos) return false;
  // "plugin:window|show" is split into group "window" and command "show"; the pair only views the
  // caller's text.
  const ResolvedCommand wanted{cmd.substr(0, bar), cmd.substr(bar + 1)};
  return std::ranges::binary_search(table, wanted);
}

}  // namespace

framework::Result<CapabilityGrant> CapabilityGrant::build(std::span<const std::string_view> window_patterns) {
  CapabilityGrant grant;
  for (const auto text : window_patterns) {
    auto pattern = GlobPattern::parse(text);
    if (!pattern) return framework::fail(std::move(pattern.error()));
    grant.windows_.push_back(std::move(*pattern));
  }
  return grant;
}

bool CapabilityGrant::resolves(std::string_view cmd) { return resolves_in(kResolvedCommands, cmd); }

// With no patterns this is false for every label.
bool CapabilityGrant::window_allowed(std::string_view label) const {
  return std::ranges::any_of(windows_, [&](const GlobPattern& pattern) { return pattern.matches(label); });
}

bool CapabilityGrant::allows(std::string_view cmd, const framework::ipc::CallSite& site) const {
  if (site.origin != framework::ipc::CallOrigin::Local) return false;
  // The splash view lies in a granted window, but its page gets only its own command.
  if (site.webview_label == kSplashViewLabel) return resolves_in(kSplashViewCommands, cmd);
  if (!window_allowed(site.window_label)) return false;
  // A prefixed name without a bar, such as "plugin:window", is refused here and does not pass on
  // as a shell command.
  if (cmd.starts_with(kPluginPrefix)) return resolves(cmd);
  return true;
}

}  // namespace zuvi::context

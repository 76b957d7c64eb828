#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/glob_pattern.h"
#include "context/resolved_commands.h"
#include "framework/ipc/command_access.h"
#include "framework/result.h"

namespace zuvi::context {

// The access check of every page call.
//
// A call passes only from an application page (local origin) in a window whose label matches
// "main" or "popout:*". That holds for the shell's own commands too: a page of another origin,
// or any page in another window, can invoke nothing. Beyond that, a "plugin:<group>|<command>"
// call passes only when the resolved command table holds it; other names pass on to the shell's
// dispatcher, which answers the names it does not know as not found. The shell's splash view
// (web view "startup-splash", laid over a granted window's page) may only say its splash ended.
//
// Read-only after `build`; safe to use from any thread.
class CapabilityGrant final : public framework::ipc::CommandAccess {
public:
  // Parses the grant's window patterns; a pattern that does not parse is a fault of the build.
  static framework::Result<CapabilityGrant> build(std::span<const std::string_view> window_patterns = kGrantWindows);

  bool allows(std::string_view cmd, const framework::ipc::CallSite& site) const override;

  // True when `cmd` ("plugin:<group>|<command>") is in the resolved command table.
  static bool resolves(std::string_view cmd);
  static std::span<const ResolvedCommand> resolved_commands() { return kResolvedCommands; }

  bool window_allowed(std::string_view label) const;
  const std::vector<GlobPattern>& windows() const { return windows_; }

private:
  std::vector<GlobPattern> windows_;
};

}  // namespace zuvi::context

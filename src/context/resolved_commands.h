#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "context/permission_tables.h"
#include "framework/startup_splash.h"

namespace zuvi::context {

// The capability grant of the application's pages, as data. Only the application's own pages
// (never a remote URL) in these windows are granted these permissions; it names no web views,
// no deny entries and no scopes.
inline constexpr std::string_view kGrantIdentifier = "zuvi-app-pages";
inline constexpr std::array<std::string_view, 2> kGrantWindows{"main", "popout:*"};
inline constexpr std::array<std::string_view, 19> kGrantPermissions{
    "core:app:default", "core:event:default", "core:image:default", "core:menu:default",
    "core:path:default", "core:resources:default", "core:tray:default", "core:webview:default",
    "core:window:default", "notification:default", "startup-splash:default",
    "core:window:allow-close", "core:window:allow-minimize", "core:window:allow-set-fullscreen",
    "core:window:allow-set-position", "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize", "core:window:allow-unminimize", "core:window:allow-set-focus",
};

// The splash view (an app page under this web view label, in the window it covers) gets only
// these, whatever its window.
inline constexpr std::string_view kSplashViewLabel = framework::kStartupSplashViewLabel;
inline constexpr std::array<std::string_view, 1> kSplashViewPermissions{"startup-splash:allow-ended"};

// One command the grant makes reachable: "plugin:" + group + "|" + command.
struct ResolvedCommand {
  std::string_view group;
  std::string_view command;
  constexpr auto operator<=>(const ResolvedCommand&) const = default;
};

namespace detail {

// "allow-set-focus" names the command "set_focus".
constexpr bool allows_command(std::string_view permission, std::string_view command) {
  if (!permission.starts_with("allow-")) return false;
  permission.remove_prefix(6);
  if (permission.size() != command.size()) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if ((permission[i] == '-' ? '_' : permission[i]) != command[i]) return false;
  }
  return true;
}

struct Resolution {
  std::array<ResolvedCommand, 256> items{};
  std::size_t size = 0;
  bool every_reference_known = true;

  constexpr void add(std::string_view group, std::string_view command) {
    const ResolvedCommand item{group, command};
    for (std::size_t i = 0; i < size; ++i) {
      if (items[i] == item) return;
    }
    items[size++] = item;
  }
};

constexpr bool grant_permission(Resolution& out, const permissions::PermissionTable& table, std::string_view name) {
  for (const auto command : table.commands) {
    if (allows_command(name, command)) {
      out.add(table.command_group, command);
      return true;
    }
  }
  return false;
}

// Expands every granted reference ("<table>:<permission or set>") into commands, sorted and
// without duplicates. An unknown table, set or permission clears `every_reference_known`.
consteval Resolution resolve_grant(std::span<const std::string_view> references) {
  Resolution out;
  for (const auto reference : references) {
    const auto colon = reference.rfind(':');
    const auto key = reference.substr(0, colon);
    const auto name = reference.substr(colon + 1);
    const auto table = std::ranges::find(permissions::kTables, key, &permissions::PermissionTable::key);
    if (table == permissions::kTables.end()) {
      out.every_reference_known = false;
      continue;
    }
    if (name.starts_with("allow-")) {
      out.every_reference_known &= grant_permission(out, *table, name);
      continue;
    }
    const auto set = std::ranges::find(table->sets, name, &permissions::PermissionSet::name);
    if (set == table->sets.end()) {
      out.every_reference_known = false;
      continue;
    }
    for (const auto permission : set->permissions) out.every_reference_known &= grant_permission(out, *table, permission);
  }
  std::sort(out.items.begin(), out.items.begin() + static_cast<std::ptrdiff_t>(out.size));
  return out;
}

inline constexpr Resolution kResolution = resolve_grant(kGrantPermissions);
static_assert(kResolution.every_reference_known, "the grant names a permission no table defines");
inline constexpr Resolution kSplashViewResolution = resolve_grant(kSplashViewPermissions);
static_assert(kSplashViewResolution.every_reference_known, "the splash view's grant names an unknown permission");

template <std::size_t N>
consteval std::array<ResolvedCommand, N> take_resolved(const Resolution& resolution) {
  std::array<ResolvedCommand, N> out{};
  std::copy_n(resolution.items.begin(), N, out.begin());
  return out;
}

}  // namespace detail

// The resolved command table, sorted by group and command; fixed when the shell is compiled.
inline constexpr auto kResolvedCommands = detail::take_resolved<detail::kResolution.size>(detail::kResolution);
static_assert(kResolvedCommands.size() == 113, "the grant must resolve to exactly 113 commands");
inline constexpr auto kSplashViewCommands =
    detail::take_resolved<detail::kSplashViewResolution.size>(detail::kSplashViewResolution);
static_assert(kSplashViewCommands.size() == 1, "the splash view may make exactly one command");

}  // namespace zuvi::context

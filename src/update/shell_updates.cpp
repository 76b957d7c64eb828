#include "update/shell_updates.h"

#include <cstdio>

#include "update/update_commands.h"
#include "update/update_services.h"
#include "update/update_slot.h"
#include "update/update_wiring.h"

namespace zuvi::update {

ShellUpdates make_shell_updates(ShellUpdateParts parts, core::CommandTable& table) {
  auto hooks = shell_update_hooks(parts.state, parts.events);
  hooks.updater = parts.updater;
  hooks.set_tray_visible = std::move(parts.set_tray_visible);
  // Found now, before any install switches `current` away from the running folder.
  auto layout = running_install_layout();
  if (layout) {
    // This version runs, so versions before the one it replaced are no longer needed.
    for (const auto& removed : prune_old_versions(*layout))
      std::fprintf(stderr, "[zuvi-desktop] removed the old version %s\n", removed.c_str());
  }
  hooks.installer = installation_installer(layout);
  hooks.restart_application = [loop = parts.main_loop, layout](RestartFailed failed) {
    auto relaunch = [layout, failed = std::move(failed)] {
      // Only reached after an install into this layout succeeded.
      const auto reason = layout ? relaunch_as(layout->relaunch_path()).message : layout.error().message;
      if (failed) failed(reason);
    };
    if (!loop || !loop->post(relaunch)) relaunch();
  };
  if (parts.services) use_local_services(hooks, parts.services, std::move(parts.run_bootstrap));

  auto context = std::make_shared<UpdateContext>(parts.runtime, parts.state, std::move(hooks));
  register_update_commands(table, context);

  ShellUpdates updates;
  updates.context = context;
  updates.register_updater = [config = parts.updater]() -> std::expected<void, std::string> {
    auto updater = Updater::create(config);
    if (!updater) return std::unexpected(updater.error().message);
    return {};
  };
  updates.reset_update_state = [context] { reset_update_state(*context); };
  return updates;
}

}  // namespace zuvi::update

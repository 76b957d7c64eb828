#include "update/shell_updates.h"

#include "update/update_commands.h"
#include "update/update_services.h"
#include "update/update_slot.h"
#include "update/update_wiring.h"

namespace zuvi::update {

ShellUpdates make_shell_updates(ShellUpdateParts parts, core::CommandTable& table) {
  auto hooks = shell_update_hooks(parts.state, parts.events);
  hooks.updater = parts.updater;
  hooks.set_tray_visible = std::move(parts.set_tray_visible);
  hooks.restart_application = [loop = parts.main_loop] {
    if (!loop || !loop->post([] { relaunch_installed_application(); })) relaunch_installed_application();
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

// Stands in for zuvi-desktop inside a temporary installation: the shell's own update wiring
// (its installer and its restart, nothing stubbed) installs a package and restarts into it.
//   relaunch_probe <package.tar.gz> <report folder> [more arguments...]
// Started from any folder but zuvi-2.0.0 it installs the package as version 2.0.0 through the
// install flow, which restarts the process from `current`. Started from zuvi-2.0.0 (the
// restart) it writes `relaunched`: its pid, its executable and its arguments, a line each. When
// the restart fails the flow returns and the probe writes `failed`: the update status, whether
// the tray is shown and whether the services were started again.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/commands/command_table.h"
#include "framework/task_runtime.h"
#include "platform/headless/headless_application.h"
#include "state/runtime_state.h"
#include "update/shell_updates.h"
#include "update/update_install.h"
#include "update/update_slot.h"
#include "update/update_wiring.h"

namespace fs = std::filesystem;
using namespace zuvi;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const fs::path report = argv[2];
  const auto executable = fs::read_symlink("/proc/self/exe");
  if (executable.parent_path().filename() == "zuvi-2.0.0") {
    std::ofstream out(report / "relaunched");
    out << ::getpid() << "\n" << executable.string() << "\n";
    for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
    return 0;
  }
  std::ofstream(report / "started") << ::getpid() << "\n";

  platform::headless::HeadlessApplication app;
  app.event_loop.run_until_idle();
  state::DesktopRuntimeState state;
  framework::TaskRuntime runtime(1, 2);
  core::CommandTable table;
  bool tray_shown = true;
  bool services_restarted = false;
  auto updates = update::make_shell_updates(
      {runtime, state, app.event_bus, update::make_updater_config("http://127.0.0.1:1/", "", "1.0.0"),
       [&](bool visible) { tray_shown = visible; }, nullptr, {}},
      table);
  updates.context->hooks.restart_local_services = [&] { services_restarted = true; };

  // A verified download waiting to be installed, as the download runner leaves it.
  state::PendingUpdateInstall download;
  download.update.version = "2.0.0";
  download.version = "2.0.0";
  const fs::path package = argv[1];
  download.package = std::make_shared<state::PackageFile>(package, fs::file_size(package));
  std::uint64_t generation = 0;
  (void)state.update_slot.with([&](state::DesktopUpdateState& slot) {
    generation = ++slot.generation;
    slot.version = "2.0.0";
    slot.pending_install = std::move(download);
  });
  update::install_update_flow(updates.context, generation);

  std::ofstream out(report / "failed");
  out << update::desktop_update_status(*updates.context)->dump() << "\n"
      << "tray " << (tray_shown ? "shown" : "hidden") << "\n"
      << "services " << (services_restarted ? "restarted" : "stopped") << "\n";
  return 1;
}

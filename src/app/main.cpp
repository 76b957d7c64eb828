// zuvi-desktop: the shell's start-up on the GTK backend with every subsystem of this build.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/gtk_startup.h"
#include "app/subsystem_wiring.h"
#include "core/startup/run.h"

int main(int argc, char** argv) {
  zuvi::core::StartupOptions options;
  options.args = std::vector<std::string>(argv, argv + argc);
  // The switch counts wherever it stands among the arguments, but only as an exact match.
  const bool automation = std::ranges::find(options.args, zuvi::app::kAutomationSwitch) != options.args.end();
  // Adapts the two-parameter factory to a callback that takes just the context; the flag is
  // captured by value, so the lambda holds no reference to this local.
  options.make_backend = [automation](zuvi::context::AppContext& context) {
    return zuvi::app::make_gtk_backend(context, automation);
  };
  options.install_plugins = zuvi::app::install_gtk_plugins;
  options.wire_subsystems = zuvi::app::wire_subsystems;
  return zuvi::core::run(std::move(options));
}

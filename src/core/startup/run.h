#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/commands/command_table.h"
#include "core/reachability.h"
#include "core/shell/desktop_shell.h"
#include "framework/application.h"
#include "framework/ipc/ipc_router.h"
#include "framework/result.h"

namespace zuvi::core {

// A backend built for the context. The invoke key its bridge embeds is the application's own.
struct Backend {
  std::unique_ptr<framework::Application> app;
};

// What the running shell is made of, handed to the wiring of the other subsystems.
struct ShellRuntime {
  framework::Application& app;
  framework::StateRegistry& states;
  framework::TaskRuntime& tasks;
  context::AppContext& context;
};

struct StartupOptions {
  std::vector<std::string> args;  // the command line, program path first
  std::function<framework::Result<Backend>(context::AppContext& context)> make_backend;
  // Registers the other subsystems' command bodies and returns what the shell's hooks call.
  std::function<SubsystemHooks(ShellRuntime& runtime, CommandTable& table)> wire_subsystems;
  // Installs the framework's own command groups ("plugin:window|…", "plugin:event|…").
  std::function<void(framework::ipc::IpcRouter& router, framework::Application& app)> install_plugins;
  std::function<framework::Result<context::AppContext>()> build_context = [] { return context::build_app_context(); };
  std::filesystem::path socket_path;       // empty: SingleInstance::default_socket_path(identifier)
  std::filesystem::path app_data_dir;      // empty: $XDG_DATA_HOME/<identifier>
  std::shared_ptr<EndpointProber> prober;  // empty: TCP probes
};

// Exit code of a start-up whose context could not be built.
inline constexpr int kContextPanicExitCode = 101;

// The shell's whole life: build the context on an 8 MiB-stack thread, compute the browser
// arguments, become the single instance (a later launch forwards its arguments and returns 0),
// register the shared state, install the hooks and the dispatcher, then run the event loop
// until exit. "--zuvi-desktop-quit" on a first launch returns 0 before any window exists.
int run(StartupOptions options);

}  // namespace zuvi::core

#include "core/startup/run.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/browser_arguments.h"
#include "core/cloud_endpoints.h"
#include "core/commands/invoke_dispatcher.h"
#include "core/commands/shell_commands.h"
#include "core/links/deep_links.h"
#include "core/proxy_bypass.h"
#include "core/system_proxy.h"
#include "core/toasts/toasts.h"
#include "core/windows/popout_commands.h"
#include "framework/process/quit_signals.h"
#include "framework/single_instance.h"
#include "framework/xdg_dirs.h"
#include "state/env_profile.h"
#include "state/runtime_state.h"

namespace zuvi::core {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

void print(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

struct ContextBuild {
  std::function<framework::Result<context::AppContext>()> build;
  std::optional<framework::Result<context::AppContext>> result;
  bool panicked = false;
};

void* build_context_thread(void* raw) {
  auto* job = static_cast<ContextBuild*>(raw);
  pthread_setname_np(pthread_self(), "context-create");
  try {
    job->result = job->build();
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

// The generated context is built on a thread of its own with an 8 MiB stack and joined at once,
// so that how deep its construction may go does not depend on the main thread's stack limit.
// An exception or a failed build is reported and ends start-up with kContextPanicExitCode.
std::variant<context::AppContext, int> build_context(std::function<framework::Result<context::AppContext>()> build) {
  ContextBuild job{std::move(build), std::nullopt, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    print(stderr, fmt::format("unable to create thread with 8MiB stack: {}\n", std::strerror(error)));
    return kContextPanicExitCode;
  }
  pthread_join(thread, nullptr);
  if (job.panicked || !job.result || !*job.result) {
    print(stderr, "[zuvi-desktop] the generated context panicked during its creation\n");
    return kContextPanicExitCode;
  }
  return std::move(**job.result);
}

framework::WindowOptions window_options(const context::WindowConfig& config) {
  framework::WindowOptions options;
  options.label = config.label;
  options.title = config.title;
  options.url = config.url.empty() ? std::string("index.html") : config.url;
  options.size = {config.width, config.height};
  if (config.min_width && config.min_height) options.min_size = framework::LogicalSize{*config.min_width, *config.min_height};
  if (config.x && config.y) options.position = framework::LogicalPosition{*config.x, *config.y};
  options.decorations = config.decorations;
  options.resizable = config.resizable;
  options.visible = config.visible;
  options.focus = config.focus;
  options.maximized = config.maximized;
  options.fullscreen = config.fullscreen;
  if (config.background_color)
    options.background = {config.background_color->r, config.background_color->g, config.background_color->b,
                          config.background_color->a};
  options.additional_browser_args = config.additional_browser_args;
  return options;
}

std::vector<std::string> own_scheme_links(const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].size() > 6 && (args[i].starts_with("zuvi://") || args[i].starts_with("tovu://")))
      links.push_back(args[i]);
  }
  return links;
}

framework::RgbaImage tray_icon(const context::AppContext& context) {
  framework::RgbaImage image;
  if (context.icon == nullptr) return image;
  image.width = context.icon->width;
  image.height = context.icon->height;
  image.pixels.assign(context.icon->rgba.begin(), context.icon->rgba.end());
  return image;
}


}  // namespace

int run(StartupOptions options) {
  // The context compiled into the executable (configuration, windows, assets, icon): everything
  // below reads it, so nothing starts without it.
  auto built = build_context(options.build_context);
  if (std::holds_alternative<int>(built)) return std::get<int>(built);
  context::AppContext context = std::move(std::get<context::AppContext>(built));
  const std::string identifier = context.config.identity.identifier;

  // The web views' switches, fixed before any web view exists: the desktop's proxy settings, and
  // the profile's cloud hosts that answer directly, which then bypass a local proxy.
  const SystemProxySettings proxy = read_system_proxy();
  std::vector<CloudEndpoint> endpoints;
  if (auto profile = state::env_profile_from_var()) {
    endpoints = cloud_endpoints({state::resolve_account_base_url(*profile), state::resolve_server_base_url(*profile),
                                 state::resolve_marketplace_url(*profile)});
  }
  const auto proxy_arguments =
      build_proxy_arguments(proxy, endpoints, options.prober ? options.prober : tcp_prober());
  const auto browser_arguments = compose_browser_arguments(proxy_arguments, context.config.windows);

  // The launch's working directory travels with its arguments when this turns out to be a later
  // launch (the hand-over message carries both); unreadable, it travels empty.
  std::string cwd;
  std::error_code cwd_error;
  cwd = std::filesystem::current_path(cwd_error).string();

  // The application backend, the shared state the commands read, the command table and the
  // subsystems' hooks. The backend comes first: the single-instance check below listens on its
  // event loop.
  auto backend = options.make_backend(context);
  if (!backend) {
    print(stderr, fmt::format("error while building Zuvi desktop application: {}\n", backend.error().message));
    return 1;
  }
  framework::Application& app = *backend->app;
  // The task runtime outlives the shared state: the state may hold handles of its tasks (an
  // update's abort handle), and the runtime is shut down before either goes.
  framework::TaskRuntime tasks;
  framework::StateRegistry states;
  states.manage<state::DesktopRuntimeState>();
  states.manage<state::ShellBrowserArguments>(state::ShellBrowserArguments{browser_arguments});

  auto table = std::make_shared<CommandTable>();
  register_shell_commands(*table);
  register_popout_commands(*table);
  register_deep_link_commands(*table);
  register_toast_commands(*table);
  ShellRuntime runtime{app, states, tasks, context};
  SubsystemHooks hooks = options.wire_subsystems ? options.wire_subsystems(runtime, *table) : SubsystemHooks{};

  std::filesystem::path app_data_dir = options.app_data_dir;
  if (app_data_dir.empty()) {
    if (auto base = framework::xdg_data_home()) app_data_dir = *base / identifier;
  }
  DesktopShell shell(app, states, std::move(hooks), app_data_dir, tray_icon(context));

  const std::filesystem::path socket_path =
      options.socket_path.empty() ? framework::SingleInstance::default_socket_path(identifier) : options.socket_path;
  // Only one instance runs: a later launch hands its arguments to the running one and ends here,
  // before it opens a window or starts a service.
  auto instance = framework::SingleInstance::acquire(
      socket_path, {options.args, cwd}, app.loop(), [&app, &shell](framework::InstanceLaunch launch) {
        on_second_instance(app, shell.pending_links(), launch.args);
      });
  if (!instance) {
    print(stderr, fmt::format("error while building Zuvi desktop application: {}\n", instance.error().message));
    return 1;
  }
  if (std::holds_alternative<framework::SingleInstance::Forwarded>(*instance)) return 0;

  // Pages reach the command table only through the router, which checks the invoke key and the
  // page's access first.
  framework::ipc::IpcRouter router(app.loop(), app.invoke_key(), context.app_origins(), context.grant);
  router.set_dispatcher(InvokeDispatcher::hook(
      std::make_shared<InvokeDispatcher>(table, CommandContext{&app, &states, &tasks})));
  if (options.install_plugins) options.install_plugins(router, app);
  app.windows().set_page_message_handler([&router](framework::PageMessage message, framework::PageReply reply) {
    router.handle_page_message(std::move(message), std::move(reply));
  });
  shell.install_hooks();

  // The quit switch on a first launch (no instance was running to hand it to): nothing to quit,
  // so no window, no tray, no service.
  for (const auto& arg : options.args) {
    if (arg == kQuitSwitch) return 0;
  }

  // Windows and the setup hook run once the event loop runs, so that everything they post
  // finds a loop to run on; then the loop runs until the application exits.
  const std::vector<std::string> initial_links = own_scheme_links(options.args);
  app.loop().post([&app, &context, &shell, initial_links] {
    for (const auto& config : context.config.windows) {
      if (!config.create) continue;
      if (auto created = app.windows().create_window(window_options(config)); !created)
        print(stderr, fmt::format("[zuvi-desktop] failed to create window {}: {}\n", config.label,
                                  created.error().message));
    }
    if (auto ready = shell.setup(initial_links); !ready) {
      print(stderr, fmt::format("[zuvi-desktop] setup failed: {}\n", ready.error()));
      app.exit(1);
    }
  });
  // A logout, a service manager or `kill` ends the shell through the same exit path as the tray's
  // quit, so the services stop with it; the first signal asks once, later ones only say so.
  framework::QuitSignalRoute quit_signals([&app, asked = false](int signal) mutable {
    const char* name = ::sigabbrev_np(signal);
    if (asked) {
      print(stderr, fmt::format("[zuvi-desktop] SIG{} received — already quitting\n", name ? name : "?"));
      return;
    }
    asked = true;
    print(stdout, fmt::format("[zuvi-desktop] SIG{} received — quitting\n", name ? name : "?"));
    app.loop().request_exit(0);
  });
  const int code = app.loop().run();
  tasks.shutdown();
  return code;
}

}  // namespace zuvi::core

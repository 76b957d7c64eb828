#include "services/engine_start.h"

#include <fmt/format.h>

#include "services/health_probe.h"
#include "services/output_runner.h"
#include "services/port_choice.h"
#include "services/process_tree.h"
#include "services/runtimes.h"
#include "services/service_spawn.h"
#include "services/service_status.h"
#include "services/start_routines.h"
#include "services/text_util.h"

namespace zuvi::services {
namespace {

struct FlagRelease {
  std::atomic<bool>& flag;
  ~FlagRelease() { flag.store(false); }
};

// A runtime variable is added only when the shell's own value is absent, not text, or blank,
// so an operator's setting reaches the engine unchanged.
void add_guarded(const ServiceHost& host, EnvPairs& env, const char* name, const std::optional<fs::path>& value) {
  if (!value) return;
  if (auto own = host.env_text(name); own && !trim_ws(*own).empty()) return;
  env.emplace_back(name, utf8_lossy(value->string()));
}

std::expected<void, std::string> start_engine_locked(ServiceHost& host) {
  auto& state = *host.state;
  mark_service_starting(host, "zuvi-engine");
  const auto choice = choose_service_port(host, kEnginePorts, previous_engine_port(host));
  if (!choice) {
    mark_service_error(host, "zuvi-engine", choice.error());
    emit_service_fatal(host, "zuvi-engine", "zuvi://engine-fatal", choice.error());
    return std::unexpected(choice.error());
  }
  const std::uint16_t port = choice->port;
  (void)state.engine_port.set(port);
  if (choice->occupant) host.send("zuvi://engine-port-fallback", port_fallback_payload(port, *choice->occupant));
  const std::string public_url = fmt::format("http://127.0.0.1:{}", port);
  auto work_dir = service_work_dir(host, "zuvi-engine");
  if (!work_dir) return std::unexpected(work_dir.error().message);

  EnvPairs env;
  env.emplace_back("ZUVI_ENGINE_HOST", "127.0.0.1");
  env.emplace_back("ZUVI_ENGINE_PORT", std::to_string(port));
  env.emplace_back("ZUVI_ENGINE_PUBLIC_URL", public_url);
  env.emplace_back("ZUVI_ENGINE_CORS_ORIGINS", std::string(kAllowedFrontendOrigins));
  if (auto home = host.home_dir()) env.emplace_back("ZUVI_HOME", utf8_lossy(home->string()));
  if (auto token = daemon_local_token_path(host)) env.emplace_back("ZUVI_DAEMON_LOCAL_TOKEN_PATH", utf8_lossy(token->string()));
  if (auto path = path_env_with_home_bin(host)) env.emplace_back("PATH", *path);
  add_guarded(host, env, "ZUVI_NODE_RUNTIME_DIR", node_runtime_current_dir(host));
  if (auto bash = installed_git_bash(host)) env.emplace_back("ZUVI_GIT_BASH", utf8_lossy(bash->string()));
  add_guarded(host, env, "ZUVI_ENGINE_ROOT", installed_engine_assets_dir(host));
  add_guarded(host, env, "ZUVI_ENGINE_ASSETS_ROOT", installed_engine_assets_dir(host));
  add_guarded(host, env, "ZUVI_ZAD_BUN_BIN", installed_bun_runtime(host));

  auto spawned = spawn_service(host, "zuvi-engine", *work_dir, env);
  if (!spawned) return std::unexpected(spawned.error().message);
  const auto pid = static_cast<std::uint32_t>(spawned->process->pid());
  auto events = spawned->events;
  // The handle and pid are recorded before the new instance number is published, so whoever
  // sees the new instance can also stop it.
  store_child(state.engine_child, to_sidecar(*spawned));
  (void)state.engine_pid.set(pid);
  // A stop that began while this start was spawning has already emptied the slots it saw: the
  // child just recorded would outlive the shell, so it is stopped here instead.
  if (state.quitting.load()) {
    kill_engine_by_pid(host);
    return {};
  }
  const std::uint64_t instance = state.engine_instance.fetch_add(1) + 1;
  mark_service_running(host, "zuvi-engine", pid);
  run_on_blocking_pool(host, [instance, port](ServiceHost& h) { watch_engine_readiness(h, instance, port); });
  start_output_runner(host, std::move(events), RunnerService::Engine, instance, verbose_logs_enabled(host));
  return {};
}

}  // namespace

std::expected<void, std::string> start_engine(ServiceHost& host) {
  auto& state = *host.state;
  if (state.quitting.load()) {
    host.out("[zuvi-desktop] start_engine skipped — local services are stopping\n");
    return {};
  }
  bool expected = false;
  if (!state.engine_start_in_flight.compare_exchange_strong(expected, true)) {
    host.out("[zuvi-desktop] start_engine already in flight — skip duplicate trigger\n");
    return {};
  }
  FlagRelease release{state.engine_start_in_flight};
  return start_engine_locked(host);
}

std::expected<nlohmann::ordered_json, std::string> restart_engine(ServiceHost& host) {
  auto& state = *host.state;
  (void)state.engine_crash_history.set({});
  auto held = state.engine_child.with([](std::optional<state::SidecarChild>& value) { return value.has_value(); });
  if (held && *held) {
    kill_engine_by_pid(host);
    return nlohmann::ordered_json(nullptr);
  }
  if (auto started = start_engine(host); !started) return std::unexpected(started.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace zuvi::services

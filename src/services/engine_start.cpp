/*
 * Assembles the engine's port, work folder and environment and plugs them into the shared
 * supervised start and restart. `start_engine` and `restart_engine` pass the same descriptor,
 * whose hooks prepare the launch, watch for readiness and kill by process id. Values passed
 * through `add_guarded` yield to the shell's own settings; the others are added without that
 * check.
 */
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
#include "services/supervised_start.h"
#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

// A runtime variable is added only when the shell's own value is absent, not text, or blank,
// so an operator's setting reaches the engine unchanged.
void add_guarded(const ServiceHost& host, EnvPairs& env, const char* name, const std::optional<fs::path>& value) {
  // A runtime that is not installed adds no entry at all, rather than an empty value.
  if (!value) return;
  if (auto own = host.env_text(name); own && !state::trim_unicode_whitespace(*own).empty()) return;
  env.emplace_back(name, state::utf8_lossy(value->string()));
}

// A missing port or work folder ends the start. The home folder, token path, Git Bash and runtimes
// are optional: when one is absent, its variable is left out.
std::expected<PreparedSpawn, std::string> prepare_engine(ServiceHost& host) {
  auto& state = *host.state;
  const auto chosen = take_service_port(host, kEnginePorts, previous_engine_port(host), state.engine_port);
  if (!chosen) return std::unexpected(chosen.error());
  const std::uint16_t port = *chosen;
  const std::string public_url = fmt::format("http://127.0.0.1:{}", port);
  auto work_dir = service_work_dir(host, "zuvi-engine");
  if (!work_dir) return std::unexpected(work_dir.error().message);

  EnvPairs env;
  env.emplace_back("ZUVI_ENGINE_HOST", "127.0.0.1");
  env.emplace_back("ZUVI_ENGINE_PORT", std::to_string(port));
  env.emplace_back("ZUVI_ENGINE_PUBLIC_URL", public_url);
  env.emplace_back("ZUVI_ENGINE_CORS_ORIGINS", std::string(kAllowedFrontendOrigins));
  if (auto home = host.home_dir()) env.emplace_back("ZUVI_HOME", state::utf8_lossy(home->string()));
  if (auto token = daemon_local_token_path(host)) env.emplace_back("ZUVI_DAEMON_LOCAL_TOKEN_PATH", state::utf8_lossy(token->string()));
  if (auto path = path_env_with_home_bin(host)) env.emplace_back("PATH", *path);
  add_guarded(host, env, "ZUVI_NODE_RUNTIME_DIR", node_runtime_current_dir(host));
  if (auto bash = installed_git_bash(host)) env.emplace_back("ZUVI_GIT_BASH", state::utf8_lossy(bash->string()));
  // Both variables get the same folder but are guarded separately, so an operator who sets one
  // still gets the installed folder for the other.
  add_guarded(host, env, "ZUVI_ENGINE_ROOT", installed_engine_assets_dir(host));
  add_guarded(host, env, "ZUVI_ENGINE_ASSETS_ROOT", installed_engine_assets_dir(host));
  add_guarded(host, env, "ZUVI_ZAD_BUN_BIN", installed_bun_runtime(host));

  return PreparedSpawn{std::move(*work_dir), std::move(env), port};
}

// The engine as the shared start and restart see it.
const SupervisedService& engine_service() {
  using S = state::DesktopRuntimeState;
  // The slots are matched by position, and the engine's and daemon's child slots have the same
  // type, so the compiler would not notice one used for the other. The watcher fits the hook
  // directly because it takes the instance number, which it uses to stop once a newer engine
  // exists.
  static const SupervisedService service{
      "zuvi-engine", "start_engine", RunnerService::Engine,
      {&S::engine_start_in_flight, &S::engine_child, &S::engine_pid, &S::engine_instance, &S::engine_crash_history},
      prepare_engine, watch_engine_readiness, kill_engine_by_pid};
  return service;
}

}  // namespace

std::expected<void, std::string> start_engine(ServiceHost& host) { return start_supervised(host, engine_service()); }

std::expected<nlohmann::ordered_json, std::string> restart_engine(ServiceHost& host) {
  return restart_supervised(host, engine_service());
}

}  // namespace zuvi::services

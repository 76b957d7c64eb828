/*
 * Assembles what the daemon needs to launch, passes it to the shared supervised start and restart,
 * and reads the daemon's local token for the shell. `prepare_daemon` is reached through the
 * descriptor in `daemon_service`, so starts and restarts go through the same preparation. It turns
 * the host's profile, runtimes and shared state into a `PreparedSpawn`, or into an error text that
 * ends the start. The engine's port is taken from shared state at that moment, so the daemon's
 * environment reflects the engine as it was then.
 */
#include "services/daemon_start.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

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

// The work folder, profile and Node runtime are settled before a port is taken, so a failure in
// one of them returns before `daemon_url` is set.
std::expected<PreparedSpawn, std::string> prepare_daemon(ServiceHost& host) {
  auto& state = *host.state;
  auto work_dir = service_work_dir(host, "zuvi-daemon");
  if (!work_dir) return std::unexpected(work_dir.error().message);
  auto profile = host.profile_from_var();
  if (!profile) return std::unexpected(profile.error());

  const auto home = host.home_dir();
  std::optional<fs::path> node_dir;
  // Without an installed runtime or a home folder `node_dir` stays empty and the start goes on
  // without ZUVI_NODE_RUNTIME_DIR. A runtime that is found but cannot be prepared does end the
  // start.
  if (auto installed = node_runtime_current_dir(host); installed && home) {
    auto prepared = prepare_node_runtime(*installed, *home / "runtime" / "node");
    if (!prepared) return std::unexpected(prepared.error().message);
    node_dir = *prepared;
  }

  const auto chosen = take_service_port(host, kDaemonPorts, previous_daemon_port(host), state.daemon_port);
  if (!chosen) return std::unexpected(chosen.error());
  const std::uint16_t port = *chosen;
  (void)state.daemon_url.set(fmt::format("http://127.0.0.1:{}", port));

  auto realm = profile->friends_realm;
  // The realm carries its own error, so a profile that loaded can still stop the start here.
  if (!realm) return std::unexpected(realm.error());
  const LocalAuthMode auth = daemon_local_auth_mode(host);
  host.out(fmt::format("[zuvi-desktop] daemon local auth: {} ({})\n", auth.mode, auth.source));

  EnvPairs env;
  env.emplace_back("MARKETPLACE_URL", profile->marketplace_url);
  env.emplace_back("ZUVI_DAEMON_PORT", std::to_string(port));
  // A process keeps the environment it was spawned with, so a running daemon does not learn of a
  // later change of the engine's port from these two variables.
  env.emplace_back("ZUVI_ENGINE_PORT", std::to_string(state::current_engine_port(state)));
  env.emplace_back("ZUVI_ENGINE_PUBLIC_URL", fmt::format("http://127.0.0.1:{}", state::current_engine_port(state)));
  env.emplace_back("ZUVI_DESKTOP_SERVER_BASE_URL", profile->server_base_url);
  env.emplace_back("ZUVI_DESKTOP_ACCOUNT_BASE_URL", profile->account_base_url);
  env.emplace_back("ZUVI_DESKTOP_ENV", profile->name);
  env.emplace_back("ZUVI_DESKTOP_FRIENDS_REALM", *realm);
  env.emplace_back("ZUVI_FRIENDS_REALM", *realm);
  env.emplace_back("ZUVI_DAEMON_FRONTEND_URL", std::string(kFrontendHttpOrigin));
  env.emplace_back("ZUVI_DAEMON_ALLOWED_ORIGINS", std::string(kAllowedFrontendOrigins));
  env.emplace_back("ZUVI_DAEMON_LOCAL_AUTH", auth.mode);
  if (home) env.emplace_back("ZUVI_HOME", state::utf8_lossy(home->string()));
  // This tests for presence, without the blank check used for the auth mode: once `env_raw` yields
  // a value, no prefix is added here.
  if (profile->name == "dev" && !host.env_raw("ZUVI_LOGIN_CRED_PREFIX")) {
    host.out("[zuvi-desktop] dev 档：daemon 登录态凭据前缀隔离 zuvi/login-dev\n");
    env.emplace_back("ZUVI_LOGIN_CRED_PREFIX", "zuvi/login-dev");
  }
  // Trimming first makes a registry of spaces count as missing. That case is a warning, not an
  // error, and leaves ZUVI_REGISTRY_URL out of the list.
  const std::string registry(state::trim_unicode_whitespace(profile->registry_url));
  if (!registry.empty()) {
    host.out(fmt::format("[zuvi-desktop] registry url: {}\n", registry));
    env.emplace_back("ZUVI_REGISTRY_URL", registry);
  } else {
    host.out(fmt::format("[zuvi-desktop] WARN: no registry url for env {} — set {} (or fill DEFAULT_STABLE_REGISTRY_URL); "
                         "service package sync stays unavailable\n",
                         profile->name, "ZUVI_REGISTRY_URL"));
  }
  if (auto token = daemon_local_token_path(host)) env.emplace_back("ZUVI_DAEMON_LOCAL_TOKEN_PATH", state::utf8_lossy(token->string()));
  if (node_dir) env.emplace_back("ZUVI_NODE_RUNTIME_DIR", state::utf8_lossy(node_dir->string()));
  if (auto path = path_env_with_home_bin(host)) env.emplace_back("PATH", *path);

  return PreparedSpawn{std::move(*work_dir), std::move(env), port};
}

}  // namespace

// Trimming serves the blank test alone: "  " gives "enforce", while a value with text in it is
// passed on exactly as written, outer spaces included.
LocalAuthMode daemon_local_auth_mode(const ServiceHost& host) {
  auto value = host.env_text("ZUVI_DAEMON_LOCAL_AUTH");
  if (value && !state::trim_unicode_whitespace(*value).empty()) return {*value, "operator override"};
  return {"enforce", "packaged default"};
}

namespace {

// The daemon as the shared start and restart see it.
const SupervisedService& daemon_service() {
  using S = state::DesktopRuntimeState;
  // The member pointers select the daemon's slots in the shared state, which lets the same start
  // code serve the engine too. They are matched by position, so their order matters. The lambda
  // drops the instance number because the daemon's watcher takes just a port.
  static const SupervisedService service{
      "zuvi-daemon", "start_daemon", RunnerService::Daemon,
      {&S::daemon_start_in_flight, &S::daemon_child, &S::daemon_pid, &S::daemon_instance, &S::daemon_crash_history},
      prepare_daemon, [](ServiceHost& h, std::uint64_t, std::uint16_t port) { watch_daemon_readiness(h, port); },
      kill_daemon_by_pid};
  return service;
}

}  // namespace

std::expected<void, std::string> start_daemon(ServiceHost& host) { return start_supervised(host, daemon_service()); }

std::expected<nlohmann::ordered_json, std::string> restart_daemon(ServiceHost& host) {
  return restart_supervised(host, daemon_service());
}

// No path, no file and a blank file all give null, meaning there is no token; a file that is there
// but cannot be read as text gives an error.
std::expected<nlohmann::ordered_json, std::string> desktop_daemon_local_token(ServiceHost& host) {
  const auto path = daemon_local_token_path(host);
  if (!path) return nlohmann::ordered_json(nullptr);
  std::error_code error;
  // `exists` also returns false when the lookup itself fails. Such a failure must not pass for a
  // missing file, so it falls through to the open below, which reports its own error.
  if (!fs::exists(*path, error) && !error) return nlohmann::ordered_json(nullptr);
  // Opening a folder for reading can succeed on Linux and then yield no bytes, which would look
  // like an empty token file; hence the explicit test.
  if (fs::is_directory(*path, error)) {
    return std::unexpected(fmt::format("读取 daemon 本地口令失败: {}", std::strerror(EISDIR)));
  }
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::unexpected(fmt::format("读取 daemon 本地口令失败: {}", std::strerror(errno)));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The lossy conversion leaves valid UTF-8 unchanged and replaces bad bytes, so a difference
  // reveals invalid input.
  if (state::utf8_lossy(text) != text) return std::unexpected("读取 daemon 本地口令失败: stream did not contain valid UTF-8");
  const std::string token(state::trim_unicode_whitespace(text));
  if (token.empty()) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(token);
}

}  // namespace zuvi::services

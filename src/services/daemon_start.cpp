#include "services/daemon_start.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "services/output_runner.h"
#include "services/port_choice.h"
#include "services/process_tree.h"
#include "services/runtimes.h"
#include "services/service_spawn.h"
#include "services/service_status.h"
#include "services/start_routines.h"
#include "services/health_probe.h"
#include "services/text_util.h"

namespace zuvi::services {
namespace {

// Releases the start-in-flight flag on every way out.
struct FlagRelease {
  std::atomic<bool>& flag;
  ~FlagRelease() { flag.store(false); }
};

std::expected<void, std::string> start_daemon_locked(ServiceHost& host) {
  auto& state = *host.state;
  mark_service_starting(host, "zuvi-daemon");
  auto work_dir = service_work_dir(host, "zuvi-daemon");
  if (!work_dir) return std::unexpected(work_dir.error().message);
  auto profile = host.profile_from_var();
  if (!profile) return std::unexpected(profile.error());

  const auto home = host.home_dir();
  std::optional<fs::path> node_dir;
  if (auto installed = node_runtime_current_dir(host); installed && home) {
    auto prepared = prepare_node_runtime(*installed, *home / "runtime" / "node");
    if (!prepared) return std::unexpected(prepared.error().message);
    node_dir = *prepared;
  }

  const auto choice = choose_service_port(host, kDaemonPorts, previous_daemon_port(host));
  if (!choice) {
    mark_service_error(host, "zuvi-daemon", choice.error());
    emit_service_fatal(host, "zuvi-daemon", "zuvi://daemon-fatal", choice.error());
    return std::unexpected(choice.error());
  }
  const std::uint16_t port = choice->port;
  (void)state.daemon_port.set(port);
  (void)state.daemon_url.set(fmt::format("http://127.0.0.1:{}", port));
  if (choice->occupant) host.send("zuvi://daemon-port-fallback", port_fallback_payload(port, *choice->occupant));

  auto realm = profile->friends_realm;
  if (!realm) return std::unexpected(realm.error());
  const LocalAuthMode auth = daemon_local_auth_mode(host);
  host.out(fmt::format("[zuvi-desktop] daemon local auth: {} ({})\n", auth.mode, auth.source));

  EnvPairs env;
  env.emplace_back("MARKETPLACE_URL", profile->marketplace_url);
  env.emplace_back("ZUVI_DAEMON_PORT", std::to_string(port));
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
  if (home) env.emplace_back("ZUVI_HOME", utf8_lossy(home->string()));
  if (profile->name == "dev" && !host.env_raw("ZUVI_LOGIN_CRED_PREFIX")) {
    host.out("[zuvi-desktop] dev 档：daemon 登录态凭据前缀隔离 zuvi/login-dev\n");
    env.emplace_back("ZUVI_LOGIN_CRED_PREFIX", "zuvi/login-dev");
  }
  const std::string registry(trim_ws(profile->registry_url));
  if (!registry.empty()) {
    host.out(fmt::format("[zuvi-desktop] registry url: {}\n", registry));
    env.emplace_back("ZUVI_REGISTRY_URL", registry);
  } else {
    host.out(fmt::format("[zuvi-desktop] WARN: no registry url for env {} — set {} (or fill DEFAULT_STABLE_REGISTRY_URL); "
                         "service package sync stays unavailable\n",
                         profile->name, "ZUVI_REGISTRY_URL"));
  }
  if (auto token = daemon_local_token_path(host)) env.emplace_back("ZUVI_DAEMON_LOCAL_TOKEN_PATH", utf8_lossy(token->string()));
  if (node_dir) env.emplace_back("ZUVI_NODE_RUNTIME_DIR", utf8_lossy(node_dir->string()));
  if (auto path = path_env_with_home_bin(host)) env.emplace_back("PATH", *path);

  auto spawned = spawn_service(host, "zuvi-daemon", *work_dir, env);
  if (!spawned) return std::unexpected(spawned.error().message);
  const auto pid = static_cast<std::uint32_t>(spawned->process->pid());
  auto events = spawned->events;
  // The handle and pid are recorded before the new instance number is published, so whoever
  // sees the new instance can also stop it.
  store_child(state.daemon_child, to_sidecar(*spawned));
  (void)state.daemon_pid.set(pid);
  // A stop that began while this start was spawning has already emptied the slots it saw: the
  // child just recorded would outlive the shell, so it is stopped here instead.
  if (state.quitting.load()) {
    kill_daemon_by_pid(host);
    return {};
  }
  const std::uint64_t instance = state.daemon_instance.fetch_add(1) + 1;
  mark_service_running(host, "zuvi-daemon", pid);
  run_on_blocking_pool(host, [port](ServiceHost& h) { watch_daemon_readiness(h, port); });
  start_output_runner(host, std::move(events), RunnerService::Daemon, instance, verbose_logs_enabled(host));
  return {};
}

}  // namespace

LocalAuthMode daemon_local_auth_mode(const ServiceHost& host) {
  auto value = host.env_text("ZUVI_DAEMON_LOCAL_AUTH");
  if (value && !trim_ws(*value).empty()) return {*value, "operator override"};
  return {"enforce", "packaged default"};
}

std::expected<void, std::string> start_daemon(ServiceHost& host) {
  auto& state = *host.state;
  if (state.quitting.load()) {
    host.out("[zuvi-desktop] start_daemon skipped — local services are stopping\n");
    return {};
  }
  bool expected = false;
  if (!state.daemon_start_in_flight.compare_exchange_strong(expected, true)) {
    host.out("[zuvi-desktop] start_daemon already in flight — skip duplicate trigger\n");
    return {};
  }
  FlagRelease release{state.daemon_start_in_flight};
  return start_daemon_locked(host);
}

std::expected<nlohmann::ordered_json, std::string> restart_daemon(ServiceHost& host) {
  auto& state = *host.state;
  (void)state.daemon_crash_history.set({});
  auto held = state.daemon_child.with([](std::optional<state::SidecarChild>& value) { return value.has_value(); });
  if (held && *held) {
    kill_daemon_by_pid(host);
    return nlohmann::ordered_json(nullptr);
  }
  if (auto started = start_daemon(host); !started) return std::unexpected(started.error());
  return nlohmann::ordered_json(nullptr);
}

std::expected<nlohmann::ordered_json, std::string> desktop_daemon_local_token(ServiceHost& host) {
  const auto path = daemon_local_token_path(host);
  if (!path) return nlohmann::ordered_json(nullptr);
  std::error_code error;
  if (!fs::exists(*path, error) && !error) return nlohmann::ordered_json(nullptr);
  if (fs::is_directory(*path, error)) {
    return std::unexpected(fmt::format("读取 daemon 本地口令失败: {}", std::strerror(EISDIR)));
  }
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::unexpected(fmt::format("读取 daemon 本地口令失败: {}", std::strerror(errno)));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (utf8_lossy(text) != text) return std::unexpected("读取 daemon 本地口令失败: stream did not contain valid UTF-8");
  const std::string token(trim_ws(text));
  if (token.empty()) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(token);
}

}  // namespace zuvi::services

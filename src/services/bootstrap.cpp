/*
 * Brings up the local services on a detached thread: it installs the CLI, starts the account and
 * server services when the profile runs them locally, then the engine and the daemon. A failing
 * step is recorded on the host under a service name and the sequence goes on, so one broken
 * service does not stop the others. The host's quitting flag is read again before each service
 * start, because the port waits in between can take time. Both liveness loops are handed to the
 * blocking pool whatever the starts returned.
 */
#include "services/bootstrap.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "framework/durable_file.h"
#include "services/daemon_start.h"
#include "services/engine_start.h"
#include "services/health_probe.h"
#include "services/output_runner.h"
#include "services/service_spawn.h"
#include "services/service_status.h"
#include "services/start_routines.h"
#include "services/user_bin_link.h"
#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

namespace fs = std::filesystem;
using framework::Error;
using framework::fail;

// Newer by last-write time, compared as signed counts.
bool needs_refresh(const fs::path& shipped, const fs::path& installed) {
  // An unreadable installed file means copy, an unreadable shipped one means keep what is there. A
  // size difference decides before time does, so a shipped file of another size is copied even
  // when it is older. With equal sizes, an equal time means no copy.
  std::error_code error;
  const auto installed_size = fs::file_size(installed, error);
  if (error) return true;
  const auto shipped_size = fs::file_size(shipped, error);
  if (error) return false;
  if (installed_size != shipped_size) return true;
  const auto shipped_time = fs::last_write_time(shipped, error);
  if (error) return false;
  const auto installed_time = fs::last_write_time(installed, error);
  if (error) return true;
  return shipped_time.time_since_epoch().count() > installed_time.time_since_epoch().count();
}

framework::Result<void> copy_atomically(const fs::path& from, const fs::path& to) {
  auto copied = framework::replace_file_from(to.string(), from.string(), {.mode = 0755});
  // The failure carries an errno-style number, turned into readable text here.
  if (!copied) return fail(Error::io(std::error_code(copied.error().error, std::generic_category()).message()));
  return {};
}

// The name identifies the service to the host and the sidecar lookup, while the folder is its
// source directory; the two differ, as with zuvi-account in tovu-account.
struct DevService {
  std::string_view name;
  std::string_view folder;
  std::uint16_t port;
  RunnerService runner;
};

// Each early return goes through the failed helper, which records the step, so the caller gets no
// result and moves on to the next service.
void start_dev_service(ServiceHost& host, const DevService& service) {
  mark_service_starting(host, service.name);
  const fs::path work_dir = dev_service_dir(host, service.folder);
  const bool account = service.name == "zuvi-account";
  if (account) {
    std::error_code ignored;
    fs::create_directories(work_dir / "logs", ignored);
  }
  const auto failed = [&](std::string_view step, std::string_view error) {
    record_service_step_failure(host, service.name, step, error);
  };
  // Only the presence of the program is tested here, before any environment is built;
  // spawn_service is given the name, not this path.
  if (auto program = sidecar_path(host, service.name); !program) return failed("start", program.error().message);

  EnvPairs env;
  auto profile = host.profile_from_var();
  if (!profile) return failed("start", profile.error());
  // The realm is a result of its own inside the profile, so a profile that loads can still fail
  // here. Both services need the value.
  if (!profile->friends_realm) return failed("start", profile->friends_realm.error());
  const auto path = path_env_with_home_bin(host);
  if (account) {
    env.emplace_back("ZUVI_ACCOUNT_CONFIG",
                     service_config_path(host, "ZUVI_ACCOUNT_CONFIG", "../../../tovu-account/configs/config.yaml"));
    env.emplace_back("ZUVI_FRIENDS_REALM", *profile->friends_realm);
    if (path) env.emplace_back("PATH", *path);
    // An explicit setting wins. Otherwise 5432 is tried before 55432 and the first port that
    // accepts is passed on; if neither does, the variable is left out.
    if (!host.env_text("ZUVI_ACCOUNT_DATABASE_PORT")) {
      for (std::uint16_t port : {std::uint16_t{5432}, std::uint16_t{55432}}) {
        if (port_accepts(port)) {
          env.emplace_back("ZUVI_ACCOUNT_DATABASE_PORT", std::to_string(port));
          break;
        }
      }
    }
  } else {
    env.emplace_back("ZUVI_SERVER_CONFIG",
                     service_config_path(host, "ZUVI_SERVER_CONFIG", "../../../tovu-server/configs/config.yaml"));
    env.emplace_back("ZUVI_SERVER_ACCOUNT_BASE_URL", "http://localhost:18080");
    env.emplace_back("ZUVI_FRIENDS_REALM", *profile->friends_realm);
    if (path) env.emplace_back("PATH", *path);
  }
  auto spawned = spawn_service(host, service.name, work_dir, env);
  if (!spawned) return failed("start", spawned.error().message);
  mark_service_running(host, service.name, static_cast<std::uint32_t>(spawned->process->pid()));
  // The event source is copied out first because the spawned service is converted for storage on
  // the next line and the output runner needs the events as well.
  auto events = spawned->events;
  store_child(account ? host.state->account_child : host.state->server_child, to_sidecar(*spawned));
  start_output_runner(host, std::move(events), service.runner, 0, verbose_logs_enabled(host));
  // The wait comes after the child is stored and its output runner started. A timeout is recorded
  // as a failed health check, but the process is not stopped here.
  if (auto waited = wait_for_port(host, service.port, service.name); !waited) failed("health check", waited.error().message);
}

}  // namespace

std::string service_config_path(const ServiceHost& host, const char* variable, std::string_view relative) {
  // A value of only whitespace counts as unset; any other value is returned untrimmed. Next comes
  // the file relative to the source directory, and last a relative path that depends on the
  // working directory of whoever opens it.
  if (auto value = host.env_text(variable); value && !state::trim_unicode_whitespace(*value).empty()) return *value;
  const fs::path candidate = host.dev_source_dir / std::string(relative);
  std::error_code error;
  (void)fs::status(candidate, error);
  if (!error && fs::exists(candidate, error)) return candidate.string();
  return "configs/config.yaml";
}

fs::path dev_service_dir(const ServiceHost& host, std::string_view folder) {
  return host.dev_source_dir / ".." / ".." / ".." / std::string(folder);
}

// A bundled CLI is optional: without one, an already installed copy is enough. The result is the
// path under the home's bin folder, and it is an error only if that folder cannot be made, a
// needed copy fails or no CLI is there at the end.
framework::Result<fs::path> install_cli(ServiceHost& host) {
  auto home = host.home_dir();
  if (!home) return fail(Error::unavailable("unable to determine Zuvi home directory"));
  const fs::path bin = *home / "bin";
  std::error_code error;
  fs::create_directories(bin, error);
  if (error) return fail(Error::io(error.message()));
  const fs::path installed = bin / "zuvi";
  if (host.shell_dir) {
    const fs::path shipped = *host.shell_dir / "zuvi";
    if (fs::exists(shipped, error) && needs_refresh(shipped, installed)) {
      if (auto copied = copy_atomically(shipped, installed); !copied) return fail(copied.error());
    }
  }
  const fs::path alias = bin / "tovu";
  // symlink_status looks at the link itself, so an alias whose target has gone is still found and
  // removed. A failed removal is only logged.
  if (fs::exists(fs::symlink_status(alias, error))) {
    if (fs::remove(alias, error) && !error) {
      host.out(fmt::format("[zuvi-desktop] retired legacy tovu CLI alias removed: {}\n", alias.string()));
    } else {
      host.err(fmt::format("[zuvi-desktop] retired legacy tovu CLI alias removal failed at {}: {}\n", alias.string(),
                           error.message()));
    }
  }
  if (!fs::exists(installed, error)) {
    return fail(Error::not_found(fmt::format("Zuvi CLI not found at {} and no bundled CLI was available", installed.string())));
  }
  // Children get <home>/bin first on their PATH through their own environment; the shell's own
  // environment is never changed while other threads may read it.
  host.out(fmt::format("[zuvi-desktop] Zuvi CLI available: {}\n", installed.string()));
  link_cli_into_user_bin(host, installed);
  return installed;
}

void bootstrap_local_services(ServiceHost& host, const ServiceProfile& profile) {
  if (auto installed = install_cli(host); !installed) {
    // A failed install is booked under the daemon, and the later steps still run.
    record_service_step_failure(host, "zuvi-daemon", "install Zuvi CLI", installed.error().message);
  }
  if (profile.local_services) {
    // Account goes first because the server is configured to reach it on localhost:18080, and
    // start_dev_service waits for that port before returning.
    if (!host.quitting()) start_dev_service(host, {"zuvi-account", "tovu-account", 18080, RunnerService::Account});
    if (!host.quitting()) start_dev_service(host, {"zuvi-server", "tovu-server", 8910, RunnerService::Server});
  } else {
    mark_service_skipped(host, "zuvi-account", fmt::format("{} 环境使用远端 Account 服务", profile.name));
    mark_service_skipped(host, "zuvi-server", fmt::format("{} 环境使用远端 Server 服务", profile.name));
  }
  mark_service_skipped(host, "zuvi-marketplace",
                       fmt::format("{} 环境使用 Marketplace 服务: {}", profile.name, profile.marketplace_url));

  if (!host.quitting()) {
    if (auto started = start_engine(host); !started) {
      // The engine's port is read from state after a successful start, not fixed like the two
      // above, so a failed start skips the wait and records one failure.
      record_service_step_failure(host, "zuvi-engine", "start", started.error());
    } else if (auto waited = wait_for_port(host, state::current_engine_port(*host.state), "zuvi-engine"); !waited) {
      record_service_step_failure(host, "zuvi-engine", "health check", waited.error().message);
    }
  }
  run_on_blocking_pool(host, [](ServiceHost& h) { engine_liveness_loop(h); });
  if (!host.quitting()) {
    if (auto started = start_daemon(host); !started) record_service_step_failure(host, "zuvi-daemon", "start", started.error());
  }
  run_on_blocking_pool(host, [](ServiceHost& h) { daemon_liveness_loop(h); });
}

void start_runtime_startup_thread(ServiceHost& host, ServiceProfile profile) {
  // Counted before the thread exists, so startup is already marked as under way when this function
  // returns. Each path then ends it once, in the thread's guard or in the catch below.
  host.startup_began();
  try {
    // The captured shared pointer keeps the host alive for the detached thread, which requires the
    // host to be owned by a shared_ptr.
    std::thread([keep = host.shared_from_this(), profile = std::move(profile)] {
      ::pthread_setname_np(::pthread_self(), "zuvi-runtime-st");  // names are limited to 15 bytes
      struct Ended {
        ServiceHost& host;
        // Runs when the lambda's body is left, while the captured pointer is still valid.
        ~Ended() { host.startup_ended(); }
      } ended{*keep};
      bootstrap_local_services(*keep, profile);
    }).detach();
  } catch (const std::system_error& error) {
    // If the thread could not be created, its guard never existed, so the end is reported here.
    host.startup_ended();
    record_service_step_failure(host, "zuvi-engine", "start runtime thread", error.what());
  }
}

}  // namespace zuvi::services

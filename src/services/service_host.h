#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/clock.h"
#include "framework/process/pinned_process.h"
#include "framework/task_runtime.h"
#include "state/env_profile.h"
#include "state/runtime_state.h"

namespace zuvi::services {

using std::chrono::milliseconds;

// Every duration the supervision uses; the defaults are the product's real numbers. Tests
// shrink them instead of sleeping.
struct ServiceTimings {
  milliseconds readiness_deadline{30000};
  milliseconds readiness_pause{500};
  milliseconds readiness_probe_timeout{3000};
  milliseconds liveness_period{10000};
  milliseconds liveness_probe_timeout{5000};
  unsigned liveness_failures_to_kill = 3;
  unsigned wait_for_port_attempts = 100;
  milliseconds wait_for_port_pause{100};
  milliseconds occupant_probe_timeout{2500};
  milliseconds release_wait{5000};
  milliseconds release_pause{150};
  std::uint64_t crash_window_ms = 60000;
  std::uint64_t first_restart_delay_ms = 500;
  std::size_t crash_limit = 5;
  // Real time slept per nominal watchdog millisecond (tests shrink it; logs keep the nominal).
  double watchdog_sleep_scale = 1.0;
};

// The profile facts the supervision needs, resolved by the shell core.
struct ServiceProfile {
  std::string name;  // "dev", "beta" or "stable"
  bool local_services = false;
  std::string account_base_url;
  std::string server_base_url;
  std::string marketplace_url;
  std::string registry_url;
  std::expected<std::string, std::string> friends_realm = std::unexpected(std::string());
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// What the supervision needs from the application: the shared state, the task runtime, the
// event facility, the console, time, the folders and the environment. The shell core fills it
// from the real application; tests fill it with their own folders, environment and clock.
//
// Thread rules: fixed after construction except for `stop_waits`; every member is safe to use
// from any thread. Tasks started by the supervision hold it through `shared_from_this`.
class ServiceHost : public std::enable_shared_from_this<ServiceHost> {
public:
  state::DesktopRuntimeState* state = nullptr;
  framework::TaskRuntime* tasks = nullptr;
  const framework::Clock* clock = &framework::SystemClock::instance();
  ServiceTimings timings;

  // Sends an event to every window; failures are the facility's to ignore.
  std::function<void(const std::string& event, const nlohmann::ordered_json& payload)> emit;
  // Whole console texts, each already ending with its line break.
  std::function<void(std::string_view text)> console_out;
  std::function<void(std::string_view text)> console_err;

  // The folder of the running shell: the service executables and the resource folder live here.
  std::optional<std::filesystem::path> shell_dir;
  std::optional<std::filesystem::path> resource_dir;
  // The application data folder (roaming data joined with the identifier); none when unknown.
  std::optional<std::filesystem::path> app_data_dir;
  std::string identifier = "com.tovu.desktop";
  // Base of the development services' folders (fixed when the shell is built).
  std::filesystem::path dev_source_dir;

  // Environment as the shell sees it. `env_text`: valid UTF-8 values only; `env_raw`: any set
  // value. `child_environment`: what every child inherits.
  std::function<std::optional<std::string>(const char* name)> env_text;
  std::function<std::optional<std::string>(const char* name)> env_raw;
  std::function<EnvPairs()> child_environment;
  std::function<std::optional<std::filesystem::path>()> home_dir;
  std::function<std::optional<std::filesystem::path>()> working_dir;
  std::function<std::expected<ServiceProfile, std::string>()> profile_from_var;

  void out(std::string_view text) const;
  void err(std::string_view text) const;
  void send(const std::string& event, const nlohmann::ordered_json& payload) const;
  // Wall clock in milliseconds since the Unix epoch, 0 before the epoch.
  std::uint64_t now_ms() const;

  // Sleeps `duration` on the host's clock rules; wakes early (returning false) once the shell
  // quits or `stop_waits` was called, so loops end promptly.
  bool sleep_for(milliseconds duration);
  void stop_waits();
  bool quitting() const { return state->quitting.load(); }

  // Wakes sleepers after `quitting` was set.
  void notify_quitting();

  // The start-up thread runs detached but uses `state`, which the shell destroys once it has
  // stopped the services: it is counted here so that the stop can wait for it to end.
  void startup_began();
  void startup_ended();
  // Waits at most `limit` for every start-up thread to end; false when one still runs.
  bool wait_for_startup(milliseconds limit);

  // Every process the supervision has sent SIGKILL, until someone waits for them to be gone.
  framework::EndingProcesses ending;

private:
  std::mutex wait_mutex_;
  std::condition_variable wait_changed_;
  bool stopped_ = false;
  unsigned startups_running_ = 0;
};

// A host for the running shell: the process environment and its profile, the home folder, the
// system clock, the real console and the shell's own folder. The caller sets state, tasks,
// emit, the application data folder and the development source folder.
std::shared_ptr<ServiceHost> make_process_host();

// A profile's facts with its URLs and friends realm resolved (environment overrides included).
ServiceProfile service_profile_of(const state::EnvProfile& profile);

// The profile selected by ZUVI_DESKTOP_ENV with its URLs and friends realm resolved.
std::expected<ServiceProfile, std::string> profile_from_environment();

}  // namespace zuvi::services

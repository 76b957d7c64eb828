/*
 * Gives the services their console, event, clock and waiting helpers, and builds a host wired to
 * the real process environment. One mutex and one condition variable serve both the interruptible
 * sleeps and the count of running start-ups, so each wake-up makes every waiter test its own
 * condition again. startup_began and startup_ended must be paired, or wait_for_startup runs to its
 * limit.
 */
#include "services/service_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/process/child_process.h"
#include "state/env_profile.h"
#include "state/home_dir.h"
#include "state/process_env.h"

namespace zuvi::services {

void ServiceHost::out(std::string_view text) const {
  if (console_out) {
    console_out(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void ServiceHost::err(std::string_view text) const {
  if (console_err) {
    console_err(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

void ServiceHost::send(const std::string& event, const nlohmann::ordered_json& payload) const {
  if (!emit) return;
  try {
    emit(event, payload);
  } catch (...) {
    // A failed emit is ignored by every sender.
  }
}

// A clock reading below zero becomes 0 instead of wrapping to a huge unsigned value.
std::uint64_t ServiceHost::now_ms() const {
  const std::int64_t now = clock->wall_ms();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

// True when the full duration passed, false when a stop or `quitting` cut it short. `stopped_` is
// tested first, so after stop_waits later sleeps return false at once.
bool ServiceHost::sleep_for(milliseconds duration) {
  std::unique_lock lock(wait_mutex_);
  wait_changed_.wait_for(lock, duration, [&] { return stopped_ || state->quitting.load(); });
  return !(stopped_ || state->quitting.load());
}

void ServiceHost::stop_waits() {
  {
    std::lock_guard lock(wait_mutex_);
    stopped_ = true;
  }
  wait_changed_.notify_all();
}

// `quitting` is set without this mutex, so the caller sets it first and then calls here. Taking
// the lock once, even with an empty body, means a sleeper that just read the flag as false is
// already waiting when the notify comes; otherwise it could miss it and sleep on.
void ServiceHost::notify_quitting() {
  { std::lock_guard lock(wait_mutex_); }
  wait_changed_.notify_all();
}

void ServiceHost::startup_began() {
  std::lock_guard lock(wait_mutex_);
  ++startups_running_;
}

void ServiceHost::startup_ended() {
  {
    std::lock_guard lock(wait_mutex_);
    --startups_running_;
  }
  wait_changed_.notify_all();
}

// Returns at once when no start-up is running; false means the limit passed with one still under
// way.
bool ServiceHost::wait_for_startup(milliseconds limit) {
  std::unique_lock lock(wait_mutex_);
  return wait_changed_.wait_for(lock, limit, [&] { return startups_running_ == 0; });
}

ServiceProfile service_profile_of(const state::EnvProfile& profile) {
  ServiceProfile out;
  out.name = std::string(profile.name);
  out.local_services = profile.local_services;
  out.account_base_url = state::resolve_account_base_url(profile);
  out.server_base_url = state::resolve_server_base_url(profile);
  out.marketplace_url = state::resolve_marketplace_url(profile);
  out.registry_url = state::resolve_registry_url(profile);
  out.friends_realm = state::resolve_friends_realm(profile);
  return out;
}

std::expected<ServiceProfile, std::string> profile_from_environment() {
  auto profile = state::env_profile_from_var();
  if (!profile) return std::unexpected(profile.error());
  return service_profile_of(*profile);
}

std::shared_ptr<ServiceHost> make_process_host() {
  auto host = std::make_shared<ServiceHost>();
  host->env_raw = [](const char* name) { return state::env_raw(name); };
  host->env_text = [](const char* name) { return state::env_text(name); };
  host->child_environment = [] { return framework::current_environment(); };
  host->working_dir = []() -> std::optional<std::filesystem::path> {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    return cwd;
  };
  host->home_dir = [] { return state::resolve_home_dir(); };
  host->profile_from_var = profile_from_environment;
  char self[4096];
  // readlink adds no terminator, so one byte is kept back for it. On failure neither folder is set
  // here.
  const ssize_t got = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (got > 0) {
    self[got] = '\0';
    host->shell_dir = std::filesystem::path(self).parent_path();
    host->resource_dir = host->shell_dir;
  }
  return host;
}

}  // namespace zuvi::services

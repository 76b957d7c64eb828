/*
 * Turns the output events of a service's child process into status updates, recent events and, for
 * the daemon and the engine, restarts. A coroutine per child reads the events and classifies each
 * line; a termination of one of those two goes through the crash-loop step, which either gives up
 * or puts a watchdog on the blocking pool. The watchdog sleeps, looks at the shared state again
 * and starts the service. The child slots, instance numbers and crash histories in the host's
 * state tie these stages together, so the slot has to be emptied before a watchdog looks at it.
 */
#include "services/output_runner.h"

#include <array>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/ascii_text.h"
#include "services/daemon_start.h"
#include "services/engine_start.h"
#include "services/health_probe.h"
#include "services/option_display.h"
#include "services/service_status.h"
#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

// The name is the key for the status slot and the events, the prefix opens console lines. Both
// views point at string literals, so they stay valid while the coroutine is suspended.
struct RunnerRules {
  std::string_view name;
  std::string_view prefix;
};

RunnerRules rules_for(RunnerService service) {
  switch (service) {
    case RunnerService::Daemon: return {"zuvi-daemon", "[zuvi-daemon] "};
    case RunnerService::Engine: return {"zuvi-engine", "[zuvi-engine] "};
    case RunnerService::Server: return {"zuvi-server", "[zuvi-server] "};
    case RunnerService::Account: return {"zuvi-account", "[zuvi-account] "};
  }
  return {"", ""};
}

// Only the daemon and the engine have an instance number to compare; a runner of another service
// counts as current until its stream ends.
bool current_instance(ServiceHost& host, RunnerService service, std::uint64_t instance) {
  switch (service) {
    case RunnerService::Daemon: return host.state->daemon_instance.load() == instance;
    case RunnerService::Engine: return host.state->engine_instance.load() == instance;
    default: return true;
  }
}

// Keeps the newest entries within the window; returns the delay of the restart, or none when
// the service gives up (or the history is poisoned, which skips this termination).
enum class CrashStep { Restart, GiveUp, Skip };

// Counts the restarts still inside the window, this one not included, and writes delay_ms only for
// Restart. The delay doubles with each counted entry: with a first delay of 1000 ms, zero, one and
// two earlier restarts give 1000, 2000 and 4000 ms.
CrashStep crash_loop_step(ServiceHost& host, framework::Guarded<std::vector<std::uint64_t>>& history,
                          std::uint64_t& delay_ms) {
  const std::uint64_t now = host.now_ms();
  auto step = history.with([&](std::vector<std::uint64_t>& entries) {
    std::erase_if(entries, [&](std::uint64_t at) {
      // After the clock was set back an entry can lie in the future. It gets age 0, because the
      // unsigned subtraction would wrap to a huge age and drop it.
      const std::uint64_t age = at > now ? 0 : now - at;
      return age > host.timings.crash_window_ms;
    });
    const std::size_t k = entries.size();
    // Giving up adds no entry, so the history still drains as time passes and a later crash can be
    // restarted again.
    if (k >= host.timings.crash_limit) return CrashStep::GiveUp;
    entries.push_back(now);
    delay_ms = host.timings.first_restart_delay_ms << k;
    return CrashStep::Restart;
  });
  return step ? *step : CrashStep::Skip;
}

// Empties the child and pid slots before anything else: a watchdog that still found a child in the
// slot would skip the restart.
void after_termination(ServiceHost& host, RunnerService service, std::uint64_t instance) {
  auto& state = *host.state;
  const bool daemon = service == RunnerService::Daemon;
  auto& child = daemon ? state.daemon_child : state.engine_child;
  auto& pid = daemon ? state.daemon_pid : state.engine_pid;
  // The child is moved out inside the callback and destroyed after it, so its destructor does not
  // run while the slot is being accessed.
  std::optional<state::SidecarChild> dropped;
  (void)child.with([&](std::optional<state::SidecarChild>& value) { dropped = std::exchange(value, std::nullopt); });
  dropped.reset();
  (void)pid.set(std::nullopt);
  // During shutdown the slots are still emptied, but the exit is neither counted as a crash nor
  // followed by a restart.
  if (state.quitting.load()) return;

  std::uint64_t delay = 0;
  switch (crash_loop_step(host, daemon ? state.daemon_crash_history : state.engine_crash_history, delay)) {
    case CrashStep::Skip:
      return;
    case CrashStep::GiveUp: {
      const std::string message = daemon ? "daemon 反复崩溃，已停止自动重启（可手动重启）"
                                         : "engine 反复崩溃，已停止自动重启（请使用重启本地服务恢复）";
      host.err(daemon ? fmt::format("[zuvi-daemon] crash-looping: {} restarts within {}s, giving up\n",
                                    host.timings.crash_limit, host.timings.crash_window_ms / 1000)
                      : fmt::format("[zuvi-engine] crash-looping: {} restarts within {}s\n", host.timings.crash_limit,
                                    host.timings.crash_window_ms / 1000));
      const std::string name = daemon ? "zuvi-daemon" : "zuvi-engine";
      emit_service_fatal(host, name, daemon ? "zuvi://daemon-fatal" : "zuvi://engine-fatal", message);
      mark_service_error(host, name, message);
      return;
    }
    case CrashStep::Restart:
      if (daemon) {
        // The watchdog sleeps, so it runs on the blocking pool and not in the runner's task. The
        // delay is captured by value because this frame is gone by the time the job runs.
        run_on_blocking_pool(host, [delay](ServiceHost& h) { daemon_watchdog(h, delay); });
      } else {
        run_on_blocking_pool(host, [delay, instance](ServiceHost& h) { engine_watchdog(h, delay, instance); });
      }
      return;
  }
}

// Scales only the real sleep, while the watchdogs keep logging the nominal delay: 2000 ms at a
// scale of 0.01 sleeps 20 ms. The watchdogs ignore the result and check for quitting themselves.
bool sleep_nominal(ServiceHost& host, std::uint64_t delay_ms) {
  const auto scaled = static_cast<std::int64_t>(static_cast<double>(delay_ms) * host.timings.watchdog_sleep_scale);
  return host.sleep_for(milliseconds(scaled));
}

}  // namespace

// The first match wins, so the order of the tests is the ranking. "info retry after error reply"
// is upper-cased, meets " ERROR " before the INFO tests and comes out as "error".
std::string classify_line_level(std::string_view line, std::string_view default_level) {
  const std::string u = framework::ascii_upper(state::trim_unicode_whitespace_start(line));
  auto has = [&](std::string_view needle) { return u.find(needle) != std::string::npos; };
  auto starts = [&](std::string_view prefix) { return u.starts_with(prefix); };
  // Tested before the error markers, so that this message stays a warning even when its line also
  // carries one.
  if (has("PROVIDER DOES NOT EXIST IN MODEL LIST")) return "warn";
  if (starts("ERROR") || starts("[ERROR]")) return "error";
  if (has("\tERROR\t") || has(" ERROR ") || has("PANIC") || has("FATAL")) return "error";
  if (starts("WARN") || starts("[WARN]")) return "warn";
  if (has("\tWARN\t") || has(" WARN ") || has("WARNING")) return "warn";
  if (starts("INFO") || starts("[INFO]")) return "info";
  if (has("\tINFO\t") || has(" INFO ")) return "info";
  // Without this test a debug or trace line on stderr would take that stream's default and count
  // as an error.
  if (starts("DEBUG") || starts("TRACE")) return "info";
  if (default_level == "warn" || default_level == "error") return std::string(default_level);
  return "info";
}

void classify_service_line(ServiceHost& host, std::string_view service, std::string_view default_level,
                           std::string_view line) {
  const std::string level = classify_line_level(line, default_level);
  // A service without a status slot skips this block but still gets its runtime event below.
  if (auto* slot = state::status_slot_for(*host.state, service)) {
    const std::uint64_t now = host.now_ms();
    (void)slot->with([&](state::ServiceStatusSlot& value) {
      if (level == "error") {
        value.last_error = std::string(line);
      } else if (!line.empty()) {
        value.last_message = std::string(line);
      }
      // A blank line moves the time stamp too, although it produces no event.
      value.updated_at = now;
    });
  }
  if (!line.empty()) push_runtime_event(host, service, level, line);
}

bool verbose_logs_enabled(const ServiceHost& host) {
  auto value = host.env_text ? host.env_text("ZUVI_DESKTOP_VERBOSE_LOGS") : std::nullopt;
  if (!value) return false;
  const std::string lower = framework::ascii_lower(*value);
  return lower == "1" || lower == "on" || lower == "yes" || lower == "true";
}

std::optional<std::string> parse_daemon_ready_line(std::string_view line) {
  // Ordinary log text makes the parser throw, so for such lines the catch is the normal way out
  // and not a failure.
  try {
    const auto value = nlohmann::json::parse(line);
    if (!value.is_object()) return std::nullopt;
    const auto type = value.find("type");
    const auto url = value.find("url");
    if (type == value.end() || url == value.end() || !type->is_string() || !url->is_string()) return std::nullopt;
    if (type->get<std::string>() != "zuvi-daemon-ready") return std::nullopt;
    return url->get<std::string>();
  } catch (...) {
    return std::nullopt;
  }
}

// Host and events are taken as shared pointers by value, which keeps both alive across every
// suspension.
framework::Task<void> output_runner(std::shared_ptr<ServiceHost> host, std::shared_ptr<framework::ProcessEvents> events,
                                    RunnerService service, std::uint64_t instance, bool verbose) {
  const RunnerRules rules = rules_for(service);
  for (;;) {
    auto event = co_await events->next();
    if (!event) co_return;
    // Checked after each wait, because the service may have been started again meanwhile. A late
    // termination of the replaced child would otherwise empty the slots of its successor.
    if (!current_instance(*host, service, instance)) co_return;
    if (auto* out = std::get_if<framework::StdoutLine>(&*event)) {
      const std::string decoded = state::utf8_lossy(out->bytes);
      const std::string line(state::trim_unicode_whitespace(decoded));
      classify_service_line(*host, rules.name, "info", line);
      if (service == RunnerService::Daemon) {
        if (auto url = parse_daemon_ready_line(line)) (void)host->state->daemon_url.set(*url);
      }
      if (verbose) host->out(fmt::format("{}{}\n", rules.prefix, line));
    } else if (auto* err = std::get_if<framework::StderrLine>(&*event)) {
      const std::string decoded = state::utf8_lossy(err->bytes);
      const std::string line(state::trim_unicode_whitespace(decoded));
      classify_service_line(*host, rules.name, "error", line);
      if (verbose) host->err(fmt::format("{}{}\n", rules.prefix, line));
    } else if (auto* error = std::get_if<framework::ProcessError>(&*event)) {
      const std::string message = fmt::format("command error: {}", error->message);
      mark_service_error(*host, rules.name, message);
      host->err(fmt::format("{}{}\n", rules.prefix, message));
    } else if (auto* end = std::get_if<framework::ProcessTerminated>(&*event)) {
      // Recorded before the crash-loop step, so that an error from giving up is written after the
      // exit and is not covered by it.
      mark_service_exited(*host, rules.name, end->code, end->signal);
      host->err(fmt::format("{}terminated code={} signal={}\n", rules.prefix, some_or_none(end->code),
                            some_or_none(end->signal)));
      // Other services have no restart step here; their runner goes on reading until the stream
      // ends.
      if (service == RunnerService::Daemon || service == RunnerService::Engine) {
        after_termination(*host, service, instance);
        co_return;
      }
    }
  }
}

void start_output_runner(ServiceHost& host, std::shared_ptr<framework::ProcessEvents> events, RunnerService service,
                         std::uint64_t instance, bool verbose) {
  // The task shares ownership of the host, so the host must itself be held by a shared_ptr when
  // this is called.
  host.tasks->spawn(output_runner(host.shared_from_this(), std::move(events), service, instance, verbose));
}

void daemon_watchdog(ServiceHost& host, std::uint64_t delay_ms) {
  // The state is examined only after the sleep, since the shell may quit or the service may be
  // started by hand during the delay.
  sleep_nominal(host, delay_ms);
  if (host.quitting()) return;
  auto held = host.state->daemon_child.with([](std::optional<state::SidecarChild>& value) { return value.has_value(); });
  // If the slot cannot be read, no child is assumed and the respawn goes ahead.
  if (held && *held) {
    host.err(fmt::format("[zuvi-daemon] watchdog respawn skipped after {}ms: live daemon lineage already on the books\n",
                         delay_ms));
    return;
  }
  host.err(fmt::format("[zuvi-daemon] watchdog respawning after {}ms\n", delay_ms));
  if (auto started = start_daemon(host); !started) {
    host.err(fmt::format("[zuvi-daemon] watchdog respawn failed: {}\n", started.error()));
    mark_service_error(host, "zuvi-daemon", fmt::format("自动重启失败: {}", started.error()));
  }
}

void engine_watchdog(ServiceHost& host, std::uint64_t delay_ms, std::uint64_t instance) {
  sleep_nominal(host, delay_ms);
  // A start during the delay changes the instance number: a job queued for instance 4 ends
  // silently once the state says 5.
  if (host.quitting() || host.state->engine_instance.load() != instance) return;
  auto held = host.state->engine_child.with([](std::optional<state::SidecarChild>& value) { return value.has_value(); });
  if (held && *held) {
    host.out("[zuvi-engine] watchdog respawn skipped: live replacement already exists\n");
    return;
  }
  host.err(fmt::format("[zuvi-engine] watchdog respawning after {}ms\n", delay_ms));
  if (auto started = start_engine(host); !started) {
    host.err(fmt::format("[zuvi-engine] watchdog respawn failed: {}\n", started.error()));
    mark_service_error(host, "zuvi-engine", fmt::format("自动重启失败: {}", started.error()));
  }
}

}  // namespace zuvi::services

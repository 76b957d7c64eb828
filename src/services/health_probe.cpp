/*
 * Judges the local services by talking to their loopback ports, and acts on the verdict.
 * `probe_health` performs one HTTP exchange and records how far it got; `daemon_healthy` and
 * `engine_healthy` turn that record into a yes or no. The readiness watchers poll until the first
 * yes and then send the ready event. The liveness loops run until the shell quits and kill a
 * service that stopped answering, leaving its restart to the watchdog. Calls here block, so they
 * belong on background threads.
 */
#include "services/health_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "framework/process/unique_fd.h"
#include "framework/tcp_connect.h"
#include "services/process_tree.h"
#include "services/service_status.h"
#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

using framework::connect_within;
using framework::UniqueFd;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Connects with a time-out; an open blocking socket or nothing.
UniqueFd connect_with_timeout(std::uint16_t port, int timeout_ms) {
  const auto address = loopback(port);
  UniqueFd fd = connect_within(reinterpret_cast<const sockaddr*>(&address), sizeof address, timeout_ms);
  // Blocking mode is needed for the send and receive time-outs set in `probe_health`; a
  // non-blocking socket would return from `recv` at once when no data is there yet.
  if (fd.valid()) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// An int ends at 2,147,483,647, so a larger count could turn negative in the cast; 3,000,000,000
// becomes 2,000,000,000 instead.
int clamp_ms(std::uint64_t ms) { return ms > 2'000'000'000ULL ? 2'000'000'000 : static_cast<int>(ms); }

}  // namespace

bool port_accepts_within(std::uint16_t port, int timeout_ms) {
  const auto address = loopback(port);
  return connect_within(reinterpret_cast<const sockaddr*>(&address), sizeof address, timeout_ms).valid();
}

// The result fills in by stages. A failed connect leaves the defaults, a failed send or read
// leaves just `connected` set, and the HTTP fields are filled after the peer closes or enough
// bytes have arrived.
HealthProbeResult probe_health(std::uint16_t port, std::uint64_t timeout_ms) {
  HealthProbeResult result;
  UniqueFd fd = connect_with_timeout(port, clamp_ms(timeout_ms));
  if (!fd.valid()) return result;
  result.connected = true;
  timeval timeout{};
  // 1500 ms becomes 1 s and 500,000 µs. The limit holds for each socket call, not for the whole
  // exchange, and a zero value means no limit to the socket.
  timeout.tv_sec = static_cast<time_t>(timeout_ms / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((timeout_ms % 1000) * 1000);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  // With HTTP/1.0 and no keep-alive the server closes after its reply, which ends the read loop.
  // On a connection left open, the read would time out and the reply would be discarded.
  static constexpr std::string_view kRequest = "GET /health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  std::size_t sent = 0;
  while (sent < kRequest.size()) {
    // `send` may take part of the request, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that could end the shell.
    const ssize_t put = ::send(fd.get(), kRequest.data() + sent, kRequest.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return result;
    sent += static_cast<std::size_t>(put);
  }

  std::string buffer;
  char chunk[kProbeChunk];
  // The size is tested before a read, so the buffer can pass the limit by up to one chunk.
  while (buffer.size() <= kProbeStopAfter) {
    const ssize_t got = ::recv(fd.get(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return result;  // a failed or timed-out read discards what came
    if (got == 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  const std::string text = state::utf8_lossy(buffer);
  result.http_reply = text.size() >= 5 && text.starts_with("HTTP/");
  result.status_200 = text.find(" 200 ") != std::string::npos;
  // Without the blank line that ends the headers `body` stays unset, and `daemon_healthy` then
  // says no.
  if (const auto separator = text.find("\r\n\r\n"); separator != std::string::npos) {
    result.body = text.substr(separator + 4);
  }
  return result;
}

// The match is on exact bytes: a body with `"ok": true`, with a space after the colon, does not
// count as healthy.
bool daemon_healthy(const HealthProbeResult& result) {
  return result.body && result.status_200 && result.body->find("\"ok\":true") != std::string::npos;
}

// The status is ignored, so a 404 or 500 counts too: it shows that the engine still answers HTTP.
bool engine_healthy(const HealthProbeResult& result) { return result.http_reply; }

// This connect has no time-out of its own, unlike `port_accepts_within`; on loopback a port
// without a listener normally refuses at once.
bool port_accepts(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  const auto address = loopback(port);
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The wait is bounded by attempts times pause, plus the connects: 50 attempts with 100 ms pauses
// give about 5 s. It does not look at the quit flag, and zero attempts fail at once.
framework::Result<void> wait_for_port(ServiceHost& host, std::uint16_t port, std::string_view name) {
  for (unsigned attempt = 0; attempt < host.timings.wait_for_port_attempts; ++attempt) {
    if (port_accepts(port)) return {};
    std::this_thread::sleep_for(host.timings.wait_for_port_pause);
  }
  return framework::fail(framework::Error::timeout(fmt::format("{} did not start on port {}", name, port)));
}

void watch_daemon_readiness(ServiceHost& host, std::uint16_t port) {
  const auto deadline = host.clock->steady_now() + host.timings.readiness_deadline;
  for (;;) {
    if (host.quitting()) return;
    const auto result = probe_health(port, static_cast<std::uint64_t>(host.timings.readiness_probe_timeout.count()));
    if (daemon_healthy(result)) {
      host.send("zuvi://daemon-ready", port_payload(port));
      return;
    }
    // The deadline is tested after a probe, so at least one probe is made unless the shell is
    // quitting, and the last one may end past the deadline. Giving up just logs; the daemon is
    // left running.
    if (host.clock->steady_now() < deadline) {
      host.sleep_for(host.timings.readiness_pause);
      continue;
    }
    host.err(fmt::format("[zuvi-daemon] /health 未在 {}ms 内通过——不发 daemon-ready（看门狗/诊断链兜底）\n",
                         host.timings.readiness_deadline.count()));
    return;
  }
}

// Polls like the daemon's watcher, but also ends silently once `engine_instance` has moved on,
// since a newer engine may use another port.
void watch_engine_readiness(ServiceHost& host, std::uint64_t instance, std::uint16_t port) {
  const auto deadline = host.clock->steady_now() + host.timings.readiness_deadline;
  for (;;) {
    if (host.quitting() || host.state->engine_instance.load() != instance) return;
    const auto result = probe_health(port, static_cast<std::uint64_t>(host.timings.readiness_probe_timeout.count()));
    if (engine_healthy(result)) {
      // The probe can block long enough for another instance to start; without this second test
      // the event could announce the old engine's port.
      if (host.state->engine_instance.load() != instance) return;
      host.send("zuvi://engine-ready", port_payload(port));
      return;
    }
    if (host.clock->steady_now() < deadline) {
      host.sleep_for(host.timings.readiness_pause);
      continue;
    }
    host.err(fmt::format("[zuvi-engine] /health did not become ready within {}ms\n",
                         host.timings.readiness_deadline.count()));
    return;
  }
}

namespace {

// What differs between the two loops. The port is a function rather than a number because it is
// asked for again before a probe, so the loop follows a service that moved.
struct LivenessRules {
  framework::Guarded<std::optional<state::SidecarChild>>* child;
  std::uint16_t (*port)(ServiceHost&);
  bool (*healthy)(const HealthProbeResult&);
  const char* prefix;
  void (*kill)(ServiceHost&);
};

// A kill needs enough failures in a row and an earlier healthy answer, so a service still starting
// up is spared. With a limit of 3, healthy, fail, fail, fail kills on the third failure; healthy,
// fail, fail, healthy starts the count again.
void liveness_loop(ServiceHost& host, const LivenessRules& rules) {
  unsigned failures = 0;
  bool seen_healthy = false;
  for (;;) {
    host.sleep_for(host.timings.liveness_period);
    if (host.quitting()) return;
    auto held = rules.child->with([](std::optional<state::SidecarChild>& value) { return value.has_value(); });
    // A slot that cannot be read is treated like an empty one. Resetting the count keeps failures
    // of a gone process from being charged to its successor.
    if (!held || !*held) {
      failures = 0;
      continue;
    }
    const auto port = rules.port(host);
    const auto result = probe_health(port, static_cast<std::uint64_t>(host.timings.liveness_probe_timeout.count()));
    if (rules.healthy(result)) {
      seen_healthy = true;
      failures = 0;
      continue;
    }
    ++failures;
    if (failures >= host.timings.liveness_failures_to_kill && seen_healthy) {
      host.err(fmt::format("{} liveness probe: /health 连续 {} 次不应答——判僵死，强杀交回看门狗\n", rules.prefix, failures));
      rules.kill(host);
      // The replacement has to answer once before it can be killed in turn; otherwise a slow start
      // could lead to repeated kills.
      seen_healthy = false;
      failures = 0;
    }
  }
}

std::uint16_t daemon_port_or_default(ServiceHost& host) {
  auto port = host.state->daemon_port.get();
  // The default covers both a failed read of the slot and a port not chosen yet.
  return port && port->has_value() ? **port : std::uint16_t{23478};
}

std::uint16_t engine_port_now(ServiceHost& host) { return state::current_engine_port(*host.state); }

}  // namespace

void daemon_liveness_loop(ServiceHost& host) {
  liveness_loop(host, {&host.state->daemon_child, daemon_port_or_default, daemon_healthy, "[zuvi-daemon]",
                       kill_daemon_by_pid});
}

void engine_liveness_loop(ServiceHost& host) {
  liveness_loop(host, {&host.state->engine_child, engine_port_now, engine_healthy, "[zuvi-engine]",
                       kill_engine_by_pid});
}

void run_on_blocking_pool(ServiceHost& host, std::function<void(ServiceHost&)> job) {
  // The job holds a share of the host, so the host outlives it even if the caller lets go. The
  // host must already be owned by a `shared_ptr`, or this call throws.
  auto keep = host.shared_from_this();
  // The caller does not wait for the job, so a failure is printed to stderr instead of being
  // returned.
  host.tasks->submit_blocking([keep, job = std::move(job)] { job(*keep); },
                              std::function<void(std::expected<void, std::string>)>(
                                  [](std::expected<void, std::string> outcome) {
                                    if (!outcome) std::fprintf(stderr, "[zuvi-desktop] background job failed: %s\n",
                                                               outcome.error().c_str());
                                  }));
}

}  // namespace zuvi::services

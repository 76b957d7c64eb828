// Health probes, process-tree kills and port choice against real fake services. Runs in its own
// PID and network namespace (fixed ports, machine-wide process scans).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "framework/process/child_process.h"
#include "framework/process/proc_snapshot.h"
#include "framework/process/unique_fd.h"
#include "service_test_support.h"
#include "services/health_probe.h"
#include "services/install_roots.h"
#include "services/port_choice.h"
#include "services/port_occupant.h"
#include "services/process_tree.h"
#include "services/service_status.h"

using namespace zuvi::framework;
using namespace zuvi::services;
using namespace zuvi::services::testing;
using nlohmann::json;

namespace {

// Starts `exe` listening on `port`; the handle keeps its events so nothing blocks. A loaded
// machine may take seconds to start the fake: the wait only bounds a fake that never listens.
SpawnedChild run_fake(const fs::path& exe, std::uint16_t port) {
  SpawnOptions options;
  options.program = exe;
  options.added_environment = {{"ZUVI_ENGINE_PORT", std::to_string(port)}, {"ZUVI_DAEMON_PORT", std::to_string(port)}};
  auto spawned = ChildProcess::spawn(options);
  EXPECT_TRUE(spawned) << (spawned ? "" : spawned.error().message);
  if (port != 0) {
    EXPECT_TRUE(wait_until([&] { return port_accepts(port); }, 10000ms)) << "fake never listened on " << port;
  }
  return std::move(*spawned);
}

bool alive(pid_t pid) {
  auto info = read_process(pid);
  return info.has_value() && !info->exe_path.empty();  // zombies have no executable
}

std::vector<pid_t> group_members(pid_t group) {
  std::vector<pid_t> out;
  for (const auto& entry : list_processes()) {
    if (entry.group_id == group && !entry.exe_path.empty()) out.push_back(entry.pid);
  }
  return out;
}

// Leaves a closed connection in TIME_WAIT on `port` and nothing listening: the state a service's
// port stays in for a minute after the service has ended.
void leave_in_time_wait(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
  const int one = 1;
  ASSERT_EQ(::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
  ASSERT_EQ(::bind(listener.get(), raw, sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  UniqueFd client(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(::connect(client.get(), raw, sizeof address), 0);
  UniqueFd served(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(served.valid());
  served.reset();  // the side that closes first is the one left in TIME_WAIT
  char byte = 0;
  ASSERT_EQ(::read(client.get(), &byte, 1), 0);
}

// True once `group` holds exactly `size` live processes and none is half-way: no zombie, and with
// `orphans` no member still the root's child (the short-lived middle parents have gone). A fake's
// port accepts before it has forked, so a bare member count can match a passing state.
bool group_settled(pid_t group, std::size_t size, bool orphans) {
  std::size_t live = 0;
  for (const auto& entry : list_processes()) {
    if (entry.group_id != group) continue;
    if (entry.exe_path.empty()) return false;
    if (orphans && entry.pid != group && entry.parent_pid == group) return false;
    ++live;
  }
  return live == size;
}

}  // namespace

TEST(HealthProbe, AnswersAgainstTheFakeService) {
  TestHost t;
  struct Case {
    const char* what;
    json health;
    bool daemon_ready;
    bool engine_ready;
  };
  const std::vector<Case> cases = {
      {"ok", {{"body", R"({"ok":true,"service":"x"})"}}, true, true},
      {"space after colon", {{"body", R"({"ok": true})"}}, false, true},
      {"ok false", {{"body", R"({"ok":false})"}}, false, true},
      {"404", {{"status", 404}, {"body", "nope"}}, false, true},
      {"200 only in the body", {{"status", 500}, {"reason", "Err"}, {"body", R"( 200 {"ok":true})"}}, true, true},
      {"no blank line", {{"raw", "HTTP/1.0 200 OK\r\n"}}, false, true},
      {"not HTTP", {{"raw", "hello"}}, false, false},
  };
  std::uint16_t port = 23500;
  for (const auto& c : cases) {
    const auto exe = install_fake(t.shell_dir, "probe-" + std::to_string(port), {{"health", c.health}});
    auto child = run_fake(exe, port);
    const auto result = probe_health(port, 2000);
    EXPECT_TRUE(result.connected) << c.what;
    EXPECT_EQ(daemon_healthy(result), c.daemon_ready) << c.what;
    EXPECT_EQ(engine_healthy(result), c.engine_ready) << c.what;
    child.process->send_signal(SIGKILL);
    ++port;
  }
}

TEST(HealthProbe, LimitsSilentPeersAndClosedPorts) {
  TestHost t;
  // A 20,000-byte body: reading stops once more than 16,384 bytes are held.
  auto big = run_fake(install_fake(t.shell_dir, "big", {{"health", {{"body", std::string(20000, 'x')}}}}), 23510);
  const auto result = probe_health(23510, 2000);
  ASSERT_TRUE(result.body);
  EXPECT_TRUE(result.http_reply);
  const std::size_t header = 200;  // the fake's status line and headers are shorter than this
  EXPECT_LE(result.body->size() + header, 17408u + header);
  EXPECT_GT(result.body->size(), 16384u - header);

  auto silent = run_fake(install_fake(t.shell_dir, "silent", {{"health", {{"silent", true}}}}), 23511);
  const auto start = std::chrono::steady_clock::now();
  const auto quiet = probe_health(23511, 300);
  EXPECT_TRUE(quiet.connected);
  EXPECT_FALSE(quiet.http_reply);
  EXPECT_FALSE(quiet.body.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);

  EXPECT_FALSE(probe_health(23512, 300).connected);
  auto waited = wait_for_port(*t.host, 23512, "zuvi-server");
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message, "zuvi-server did not start on port 23512");
  big.process->send_signal(SIGKILL);
  silent.process->send_signal(SIGKILL);
}

TEST(Readiness, DaemonReadyIsSentExactlyOnce) {
  TestHost t;
  auto daemon = run_fake(install_fake(t.shell_dir, "zuvi-daemon", {{"health", {{"delay_ms", 100}}}}), 23478);
  watch_daemon_readiness(*t.host, 23478);
  const auto ready = t.events_named("zuvi://daemon-ready");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].dump(), R"({"port":23478})");
  daemon.process->send_signal(SIGKILL);

  // A daemon that never answers healthily: no event, one time-out line.
  t.host->timings.readiness_deadline = 300ms;
  auto sick = run_fake(install_fake(t.shell_dir, "sick", {{"health", {{"body", R"({"ok":false})"}}}}), 23479);
  watch_daemon_readiness(*t.host, 23479);
  EXPECT_EQ(t.events_named("zuvi://daemon-ready").size(), 1u);
  EXPECT_NE(t.err().find("[zuvi-daemon] /health 未在 300ms 内通过"), std::string::npos);
  // An engine task of a replaced instance ends without an event.
  t.state.engine_instance = 2;
  watch_engine_readiness(*t.host, 1, 23479);
  EXPECT_TRUE(t.events_named("zuvi://engine-ready").empty());
  watch_engine_readiness(*t.host, 2, 23479);
  EXPECT_EQ(t.events_named("zuvi://engine-ready").size(), 1u);
  sick.process->send_signal(SIGKILL);
}

TEST(ProcessTree, StopLocalServicesKillsTreesAndGroups) {
  TestHost t;
  // An engine with three children, and a daemon whose two children became orphans.
  auto engine = run_fake(install_fake(t.shell_dir, "zuvi-engine", {{"children", 3}}), 5231);
  auto daemon = run_fake(install_fake(t.shell_dir, "zuvi-daemon", {{"children", 2}, {"orphans", true}}), 23478);
  const pid_t engine_pid = engine.process->pid();
  const pid_t daemon_pid = daemon.process->pid();
  ASSERT_TRUE(wait_until([&] { return group_settled(engine_pid, 4, false) && group_settled(daemon_pid, 3, true); }, 3000ms));
  (void)t.state.engine_pid.set(static_cast<std::uint32_t>(engine_pid));
  (void)t.state.engine_child.set(zuvi::state::SidecarChild{engine.process, zuvi::state::StdinPipe(engine.stdin_write.release())});
  (void)t.state.daemon_pid.set(static_cast<std::uint32_t>(daemon_pid));
  (void)t.state.daemon_child.set(zuvi::state::SidecarChild{daemon.process, {}});
  engine.process.reset();
  daemon.process.reset();

  stop_local_services(*t.host);
  EXPECT_TRUE(wait_until([&] { return group_members(engine_pid).empty() && group_members(daemon_pid).empty(); }, 3000ms));
  EXPECT_TRUE(t.state.quitting.load());
  EXPECT_NE(t.out().find(fmt::format("[zuvi-desktop] stopped zuvi-engine pid={} (TerminateProcess tree of 4)\n", engine_pid)),
            std::string::npos);
  EXPECT_NE(t.out().find(fmt::format("[zuvi-desktop] stopped zuvi-daemon pid={} (TerminateProcess tree of 3)\n", daemon_pid)),
            std::string::npos);

  const std::string before = t.err();
  stop_local_services(*t.host);
  EXPECT_EQ(t.err().substr(before.size()),
            "[zuvi-desktop] zuvi-daemon pid slot empty — nothing to kill\n"
            "[zuvi-desktop] zuvi-engine pid slot empty — nothing to kill\n"
            "[zuvi-desktop] zuvi-server child slot empty — nothing to kill（slot 与进程脱节，须查谁提前清槽）\n"
            "[zuvi-desktop] zuvi-account child slot empty — nothing to kill（slot 与进程脱节，须查谁提前清槽）\n");
}

TEST(ProcessTree, AnExitedChildsRecordedPidIsNeverSignalled) {
  TestHost t;
  auto fake = install_fake(t.shell_dir, "zuvi-engine", {{"listen", false}, {"exit_after_ms", 0}});
  SpawnOptions options;
  options.program = fake;
  auto spawned = ChildProcess::spawn(options);
  ASSERT_TRUE(spawned);
  ASSERT_TRUE(wait_until([&] { return spawned->process->exited(); }, 3000ms));
  // Something else now carries the number (stand-in for pid reuse): a process of ours it must spare.
  auto bystander = ChildProcess::spawn(SpawnOptions{"sleep", {"30"}, {}, {}, {}});
  ASSERT_TRUE(bystander);
  kill_process_tree(*t.host, "zuvi-engine", bystander->process->pid(), spawned->process.get());
  EXPECT_FALSE(bystander->process->exited());
  EXPECT_NE(t.err().find(fmt::format("left zuvi-engine pid={} alone: no handle holds that process", bystander->process->pid())),
            std::string::npos);
  // Through its own, exited handle the recorded number is not signalled either.
  kill_process_tree(*t.host, "zuvi-engine", spawned->process->pid(), spawned->process.get());
  EXPECT_NE(t.err().find("no tree member could be terminated"), std::string::npos);
  bystander->process->send_signal(SIGKILL);
}

// Starts a process of ours until it is handed `pid` (the namespace's next pid is set first).
std::optional<SpawnedChild> spawn_with_pid(pid_t pid) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::ofstream("/proc/sys/kernel/ns_last_pid") << (pid - 1);
    auto spawned = ChildProcess::spawn(SpawnOptions{"sleep", {"30"}, {}, {}, {}});
    if (!spawned) return std::nullopt;
    if (spawned->process->pid() == pid) return std::move(*spawned);
    spawned->process->send_signal(SIGKILL);
  }
  return std::nullopt;
}

TEST(ProcessTree, APidReusedAfterTheSnapshotIsLeftAloneAndLogged) {
  TestHost t;
  auto target = ChildProcess::spawn(SpawnOptions{"sleep", {"30"}, {}, {}, {}});
  ASSERT_TRUE(target);
  const pid_t pid = target->process->pid();
  const auto seen = read_process(pid);
  ASSERT_TRUE(seen);
  target->process->send_signal(SIGKILL);
  ASSERT_TRUE(wait_until([&] { return target->process->exited() && !read_process(pid); }, 3000ms));

  auto newcomer = spawn_with_pid(pid);
  ASSERT_TRUE(newcomer) << "could not get pid " << pid << " again";
  EXPECT_FALSE(terminate_process(*t.host, *seen));
  EXPECT_FALSE(newcomer->process->exited());
  EXPECT_NE(t.err().find(fmt::format("left pid={} alone: it is no longer the process seen", pid)), std::string::npos);
  // The process the snapshot really saw is signalled.
  EXPECT_TRUE(terminate_process(*t.host, *read_process(pid)));
  EXPECT_TRUE(wait_until([&] { return newcomer->process->exited(); }, 3000ms));
}

TEST(ProcessTree, ADescendantOwnedByAnotherUserIsNotSignalled) {
  TestHost t;
  auto root = ChildProcess::spawn(SpawnOptions{
      "/bin/sh", {"-c", "setpriv --reuid=65534 --regid=65534 --clear-groups sleep 30 & sleep 30"}, {}, {}, {}});
  ASSERT_TRUE(root);
  const pid_t root_pid = root->process->pid();
  pid_t foreign = 0;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& entry : list_processes()) {
      if (entry.parent_pid == root_pid && entry.uid == 65534 && entry.name == "sleep") foreign = entry.pid;
    }
    return foreign != 0;
  }, 3000ms));
  kill_process_tree(*t.host, "zuvi-engine", root_pid, root->process.get());
  EXPECT_TRUE(wait_until([&] { return root->process->exited(); }, 3000ms));
  EXPECT_TRUE(alive(foreign));
  EXPECT_NE(t.err().find(fmt::format("left zuvi-engine tree member pid={} alone: owned by uid 65534", foreign)),
            std::string::npos);
  ::kill(foreign, SIGKILL);
}

TEST(PortChoice, OwnLeftoverIsKilledAndItsPortReused) {
  TestHost t;
  auto leftover = run_fake(install_fake(t.shell_dir, "zuvi-daemon", {{"children", 1}, {"orphans", true}}), 23478);
  const pid_t old_pid = leftover.process->pid();
  const auto choice = choose_service_port(*t.host, kDaemonPorts, std::nullopt);
  ASSERT_TRUE(choice) << choice.error();
  EXPECT_EQ(choice->port, 23478);
  EXPECT_FALSE(choice->occupant.has_value());
  EXPECT_TRUE(wait_until([&] { return group_members(old_pid).empty(); }, 1000ms));
  const auto events = t.state.recent_events.get().value();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, "warn");
  EXPECT_EQ(events[0].message, "zuvi-daemon 端口 23478 被自家进程占用（/health service 标记 = zuvi-daemon）——杀旧拉新");
  EXPECT_EQ(events[1].message, "zuvi-daemon 端口 23478 已释放，拉起新实例");
}

TEST(PortChoice, AHolderReplacedBetweenJudgementAndKillIsSpared) {
  TestHost t;
  auto leftover = run_fake(install_fake(t.shell_dir, "zuvi-daemon", {}), 23478);
  const pid_t pid = leftover.process->pid();
  const auto verdict = describe_port_occupant(detect_port_occupant(23478, 500), install_roots(*t.host),
                                              t.host->identifier, ::getuid());
  ASSERT_EQ(verdict.kind, VerdictKind::OwnLeftover) << verdict.detail;
  ASSERT_EQ(verdict.own_processes.size(), 1u);
  // The judged holder ends and a process of the same user is handed its number.
  leftover.process->send_signal(SIGKILL);
  ASSERT_TRUE(wait_until([&] { return leftover.process->exited() && !read_process(pid); }, 3000ms));
  auto newcomer = spawn_with_pid(pid);
  ASSERT_TRUE(newcomer) << "could not get pid " << pid << " again";

  kill_process_tree(*t.host, "zuvi-daemon", *verdict.own_processes.front());
  // A pid slot without the handle of that process is a bare number too.
  (void)t.state.engine_pid.set(static_cast<std::uint32_t>(pid));
  kill_engine_by_pid(*t.host);
  EXPECT_FALSE(newcomer->process->exited());
  EXPECT_TRUE(alive(pid));
  EXPECT_NE(t.err().find(fmt::format("left zuvi-daemon pid={} alone: the process judged ours has ended", pid)), std::string::npos);
  EXPECT_NE(t.err().find(fmt::format("left zuvi-engine pid={} alone: no handle holds that process", pid)), std::string::npos);
  newcomer->process->send_signal(SIGKILL);
}

TEST(PortChoice, ForeignHolderSurvivesAndTheNextCandidateIsUsed) {
  TestHost t;
  TempDir elsewhere;
  // A program outside the installation, even one claiming to be ours, is never touched.
  auto foreign = run_fake(install_fake(elsewhere.path(), "zuvi-daemon", {}), 23478);
  auto python = ChildProcess::spawn(SpawnOptions{"/usr/bin/python3", {"-m", "http.server", "--bind", "127.0.0.1", "23481"}, {}, {}, {}});
  ASSERT_TRUE(python);
  ASSERT_TRUE(wait_until([] { return port_accepts(23481); }, 5000ms));
  // A port whose last service has just ended is free, as it is for the service binding it.
  leave_in_time_wait(23479);
  const auto choice = choose_service_port(*t.host, kDaemonPorts, std::uint16_t{23481});
  ASSERT_TRUE(choice) << choice.error();
  EXPECT_EQ(choice->port, 23479);  // 23481 came first but is held by a stranger
  const std::string foreign_path = (elsewhere.path() / "zuvi-daemon").string();
  EXPECT_EQ(choice->occupant, foreign_path);
  EXPECT_TRUE(alive(foreign.process->pid()));
  EXPECT_TRUE(alive(python->process->pid()));
  EXPECT_NE(t.out().find("zuvi-daemon 回退到端口 23479（23478 被 " + foreign_path + " 占用）"), std::string::npos);

  // Ten held fallbacks exhaust the scan.
  std::vector<SpawnedChild> holders;
  for (std::uint16_t port = 23479; port <= 23488; ++port) {
    if (port != 23481) holders.push_back(run_fake(install_fake(elsewhere.path(), "hold" + std::to_string(port), {}), port));
  }
  const auto none = choose_service_port(*t.host, kDaemonPorts, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "23478 被外部进程（" + foreign_path + "）占用且回退区间 23479-23488 全部不可用");
  for (auto& holder : holders) holder.process->send_signal(SIGKILL);
  foreign.process->send_signal(SIGKILL);
  python->process->send_signal(SIGKILL);
}

TEST(ProcessTree, StaleKillSparesStrangersAndOtherFolders) {
  TestHost t;
  TempDir elsewhere;
  auto ours = run_fake(install_fake(t.shell_dir, "Zuvi-Engine", {{"listen", false}, {"children", 1}}), 0);
  auto theirs = run_fake(install_fake(elsewhere.path(), "zuvi-engine", {{"listen", false}}), 0);
  auto longer = run_fake(install_fake(t.shell_dir, "zuvi-engine-helper", {{"listen", false}}), 0);
  ASSERT_TRUE(wait_until([&] { return group_settled(ours.process->pid(), 2, false); }, 3000ms));
  kill_stale_service_processes(*t.host);
  EXPECT_TRUE(wait_until([&] { return group_members(ours.process->pid()).empty(); }, 1000ms));
  EXPECT_TRUE(alive(theirs.process->pid()));
  EXPECT_TRUE(alive(longer.process->pid()));
  EXPECT_TRUE(alive(::getpid()));
  theirs.process->send_signal(SIGKILL);
  longer.process->send_signal(SIGKILL);
}

TEST(Liveness, KillsAServiceThatWasHealthyAndStoppedAnswering) {
  TestHost t;
  const auto exe = install_fake(t.shell_dir, "zuvi-daemon", {});
  auto daemon = run_fake(exe, 23478);
  (void)t.state.daemon_pid.set(static_cast<std::uint32_t>(daemon.process->pid()));
  (void)t.state.daemon_child.set(zuvi::state::SidecarChild{daemon.process, {}});
  std::thread loop([&] { daemon_liveness_loop(*t.host); });
  std::this_thread::sleep_for(300ms);  // a few healthy cycles
  ::kill(daemon.process->pid(), SIGSTOP);  // alive but silent
  EXPECT_TRUE(wait_until([&] { return daemon.process->exited(); }, 3000ms));
  EXPECT_NE(t.err().find("[zuvi-daemon] liveness probe: /health 连续 3 次不应答——判僵死，强杀交回看门狗"), std::string::npos);
  stop_local_services(*t.host);
  loop.join();
}

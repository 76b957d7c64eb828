// Daemon and engine starts, restarts, crash loops and the bootstrap against fake services.
// Runs in its own PID and network namespace (fixed ports).
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <future>

#include <fmt/format.h>

#include "framework/process/child_process.h"
#include "framework/process/proc_snapshot.h"
#include "service_test_support.h"
#include "services/bootstrap.h"
#include "services/daemon_start.h"
#include "services/engine_start.h"
#include "services/health_probe.h"
#include "services/process_tree.h"
#include "services/service_spawn.h"

using namespace zuvi::services;
using namespace zuvi::services::testing;
using nlohmann::json;

namespace {

// Polls for up to five seconds for the JSON that a fake service writes beside its executable. A
// parse failure means "not yet", because the file may be read while half written. With not_pid, a
// dump from that process is passed over until another one replaces it. A timeout is not reported:
// the caller gets what was parsed last, or a null value if nothing was.
json wait_for_dump(const fs::path& exe, std::optional<int> not_pid = std::nullopt) {
  const fs::path dump(exe.string() + ".dump.json");
  json out;
  wait_until([&] {
    if (!fs::exists(dump)) return false;
    try {
      out = json::parse(read_file(dump));
    } catch (...) {
      return false;
    }
    return !not_pid || out["pid"].get<int>() != *not_pid;
  }, 5000ms);
  return out;
}

// The first value() unwraps the guarded read; the optional inside it is empty while no pid is
// recorded.
std::optional<std::uint32_t> pid_in(zuvi::framework::Guarded<std::optional<std::uint32_t>>& slot) {
  return slot.get().value();
}

}  // namespace

TEST(Starts, EngineAndDaemonEnvironments) {
  TestHost t;
  const auto engine = install_fake(t.shell_dir, "zuvi-engine", {{"dump", true}});
  // The announced URL ends in "/x", so finding it in daemon_url later proves that it came from the
  // ready line and was not built from the port.
  const auto daemon = install_fake(t.shell_dir, "zuvi-daemon", {{"dump", true}, {"ready_line", R"({"type":"zuvi-daemon-ready","url":"http://127.0.0.1:23478/x"})"}});
  write_file(t.shell_dir / "engine-assets" / "current" / "a.txt", "x");
  t.set_env("ZUVI_ENGINE_ROOT", "   ");          // blank: replaced
  t.set_env("ZUVI_ENGINE_ASSETS_ROOT", "/mine");  // set: inherited unchanged
  t.set_env("ZUVI_DAEMON_LOCAL_AUTH", " audit ");
  ASSERT_TRUE(start_engine(*t.host));
  ASSERT_TRUE(start_daemon(*t.host));
  const json e = wait_for_dump(engine)["env"];
  const json d = wait_for_dump(daemon)["env"];
  const std::string origins =
      "http://localhost:7157,http://127.0.0.1:7157,zuvi-desktop://localhost,http://zuvi-desktop.localhost,"
      "https://zuvi-desktop.localhost";
  // The home's bin folder goes in front of the inherited PATH, so the installed tool is found
  // first.
  const std::string bin_path = (t.home / "bin").string() + ":/usr/bin:/bin";
  const std::string token = (t.home / "daemon-local-token").string();
  // Three rules meet here: values the start sets itself, a blank root that is replaced by the
  // shipped assets folder, and a non-blank one that stays as the user set it.
  const std::vector<std::pair<std::string, std::string>> engine_table = {
      {"ZUVI_ENGINE_HOST", "127.0.0.1"},
      {"ZUVI_ENGINE_PORT", "5231"},
      {"ZUVI_ENGINE_PUBLIC_URL", "http://127.0.0.1:5231"},
      {"ZUVI_ENGINE_CORS_ORIGINS", origins},
      {"ZUVI_HOME", t.home.string()},
      {"ZUVI_DAEMON_LOCAL_TOKEN_PATH", token},
      {"PATH", bin_path},
      {"ZUVI_ENGINE_ROOT", (t.shell_dir / "engine-assets" / "current").string()},
      {"ZUVI_ENGINE_ASSETS_ROOT", "/mine"},
      {"ZUVI_DAEMON_LOCAL_AUTH", " audit "},  // inherited, not the engine's business
  };
  // The "<absent>" default makes a missing variable fail with a readable value instead of an
  // exception.
  for (const auto& [name, value] : engine_table) EXPECT_EQ(e.value(name, "<absent>"), value) << name;
  // None of these runtimes was put under the shell folder, so their variables must be left out
  // rather than set to paths that do not exist.
  EXPECT_FALSE(e.contains("ZUVI_NODE_RUNTIME_DIR"));
  EXPECT_FALSE(e.contains("ZUVI_ZAD_BUN_BIN"));
  EXPECT_FALSE(e.contains("ZUVI_GIT_BASH"));

  const std::vector<std::pair<std::string, std::string>> daemon_table = {
      {"MARKETPLACE_URL", "https://market.example.test"},
      {"ZUVI_DAEMON_PORT", "23478"},
      {"ZUVI_ENGINE_PORT", "5231"},
      {"ZUVI_ENGINE_PUBLIC_URL", "http://127.0.0.1:5231"},
      {"ZUVI_DESKTOP_SERVER_BASE_URL", "https://server.example.test"},
      {"ZUVI_DESKTOP_ACCOUNT_BASE_URL", "https://account.example.test"},
      {"ZUVI_DESKTOP_ENV", "stable"},
      {"ZUVI_DESKTOP_FRIENDS_REALM", "zuvi-prod"},
      {"ZUVI_FRIENDS_REALM", "zuvi-prod"},
      {"ZUVI_DAEMON_FRONTEND_URL", "http://zuvi-desktop.localhost"},
      {"ZUVI_DAEMON_ALLOWED_ORIGINS", origins},
      {"ZUVI_DAEMON_LOCAL_AUTH", " audit "},
      {"ZUVI_HOME", t.home.string()},
      {"ZUVI_REGISTRY_URL", "https://registry.example.test"},
      {"ZUVI_DAEMON_LOCAL_TOKEN_PATH", token},
      {"PATH", bin_path},
  };
  for (const auto& [name, value] : daemon_table) EXPECT_EQ(d.value(name, "<absent>"), value) << name;
  EXPECT_FALSE(d.contains("ZUVI_LOGIN_CRED_PREFIX"));
  EXPECT_EQ(wait_for_dump(daemon)["cwd"], (t.root.path() / "appdata" / "zuvi-daemon").string());
  // The two blanks on each side are intended: the untrimmed value " audit " is printed between the
  // separators of the line.
  EXPECT_NE(t.out().find("[zuvi-desktop] daemon local auth:  audit  (operator override)\n"), std::string::npos);
  EXPECT_TRUE(wait_until([&] { return t.state.daemon_url.get().value() == "http://127.0.0.1:23478/x"; }, 3000ms));
  // The ready events come from background work after the starts have returned, hence the wait.
  // Asking for exactly one of each also catches an event sent twice by then.
  EXPECT_TRUE(wait_until([&] { return t.events_named("zuvi://engine-ready").size() == 1 &&
                                      t.events_named("zuvi://daemon-ready").size() == 1; }, 3000ms));
  stop_local_services(*t.host);
}

TEST(Starts, ConcurrentStartsSpawnOnce) {
  TestHost t;
  install_fake(t.shell_dir, "zuvi-engine", {});
  // The first start is held inside its spawn until the second start has returned, so the two
  // always overlap however the threads are scheduled.
  std::promise<void> second_returned;
  // The hook below captures this by copy, which a shared_future allows and a plain future does
  // not.
  const std::shared_future<void> released = second_returned.get_future().share();
  std::atomic<int> spawns{0};
  auto inherited = t.host->child_environment;
  // The hook runs once per spawn attempt, so it serves both as the counter and as the place to
  // hold the first start. The ten-second limit keeps a failed test from hanging for good.
  t.host->child_environment = [&spawns, released, inherited] {
    if (spawns.fetch_add(1) == 0) released.wait_for(10s);
    return inherited();
  };
  std::thread first([&] { EXPECT_TRUE(start_engine(*t.host)); });
  // Only when the counter reaches 1 is the first start known to be inside its spawn; calling the
  // second start earlier could let it become the first.
  EXPECT_TRUE(wait_until([&] { return spawns.load() == 1; }, 5000ms));
  // A duplicate start answers success without spawning, so callers cannot take the return value as
  // proof that they started the engine.
  EXPECT_TRUE(start_engine(*t.host));
  second_returned.set_value();
  first.join();
  EXPECT_EQ(count_of(t.out(), "[zuvi-desktop] start_engine already in flight — skip duplicate trigger\n"), 1u);
  EXPECT_EQ(spawns.load(), 1);
  EXPECT_EQ(t.state.engine_instance.load(), 1u);
  stop_local_services(*t.host);
}

TEST(Starts, RestartEngineGivesTheNextInstanceAfterTheShortestDelay) {
  TestHost t;
  install_fake(t.shell_dir, "zuvi-engine", {});
  ASSERT_TRUE(start_engine(*t.host));
  ASSERT_EQ(t.state.engine_instance.load(), 1u);
  const auto first_pid = pid_in(t.state.engine_pid);
  const auto before = std::chrono::steady_clock::now();
  // The answer is a null value. The new instance is waited for separately, because the respawn
  // happens on the watchdog's side.
  auto answer = restart_engine(*t.host);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, nullptr);
  ASSERT_TRUE(wait_until([&] { return t.state.engine_instance.load() == 2; }, 5000ms));
  // At least the shortest delay passed; the log line pins which delay was taken.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 450ms);
  EXPECT_NE(pid_in(t.state.engine_pid), first_pid);
  EXPECT_NE(t.err().find("[zuvi-engine] watchdog respawning after 500ms\n"), std::string::npos);
  stop_local_services(*t.host);
}

// A stop that overlaps a start (the shell quitting while a watchdog respawns) must not leave a
// service running without its shell.
TEST(Starts, StopDuringAStartLeavesNoServiceBehind) {
  // The stop comes 0, 3, 6 and so on up to 33ms after the threads were launched, which sweeps it
  // across different moments of the two starts.
  for (int round = 0; round < 12; ++round) {
    TestHost t;
    install_fake(t.shell_dir, "zuvi-engine", {});
    install_fake(t.shell_dir, "zuvi-daemon", {});
    // The result is dropped on purpose: depending on the timing, the start may complete or be cut
    // off, and both are fine here.
    std::thread engine([&] { (void)start_engine(*t.host); });
    std::thread daemon([&] { (void)start_daemon(*t.host); });
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    stop_local_services(*t.host);
    engine.join();
    daemon.join();
    // Looks at the running processes and not at the recorded state, because a service that slipped
    // through might be missing from that state.
    EXPECT_TRUE(wait_until([&] { return !TestHost::runs_from(t.shell_dir); }, 3000ms)) << "round " << round;
  }
}

// The moment inside a start between recording the child and recording its pid, pinned: a stop
// there finds only the child, and must still end it.
TEST(Starts, StopBetweenTheChildAndItsPidStillEndsTheChild) {
  TestHost t;
  const auto engine = install_fake(t.shell_dir, "zuvi-engine", {});
  // Spawning directly instead of through start_engine lets the test stop halfway: the child is
  // stored below, while engine_pid stays empty.
  auto spawned = spawn_service(*t.host, "zuvi-engine", t.shell_dir, {});
  ASSERT_TRUE(spawned);
  const pid_t pid = spawned->process->pid();
  store_child(t.state.engine_child, to_sidecar(*spawned));
  stop_local_services(*t.host);
  const auto still_running = [&] {
    for (const auto& p : zuvi::framework::list_processes()) {
      // The executable path is compared as well, since the system may give the pid to an unrelated
      // process once the child is gone.
      if (p.pid == pid && p.exe_path == engine.string()) return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until([&] { return !still_running(); }, 3000ms)) << t.err();
}

TEST(Starts, ForeignHolderOfTheEnginePortGivesAFallbackEvent) {
  TestHost t;
  TempDir elsewhere;
  auto foreign = zuvi::framework::ChildProcess::spawn(
      {"/usr/bin/python3", {"-m", "http.server", "--bind", "127.0.0.1", "5231"}, {}, {}, {}});
  ASSERT_TRUE(foreign);
  // The engine must not start before the foreign server listens, or it would find 5231 free and
  // take no fallback.
  ASSERT_TRUE(wait_until([] { return port_accepts(5231); }, 5000ms));
  const auto engine = install_fake(t.shell_dir, "zuvi-engine", {{"dump", true}});
  ASSERT_TRUE(start_engine(*t.host));
  // Read without waiting, so the event has to be sent before start_engine returns.
  const auto fallback = t.events_named("zuvi://engine-port-fallback");
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0]["port"], 5232);
  EXPECT_NE(fallback[0]["occupant"].get<std::string>().find("python3"), std::string::npos) << fallback[0].dump() << t.out();
  // The child must be told the fallback port too; otherwise the shell would look for it on 5232
  // while it tried 5231.
  EXPECT_EQ(wait_for_dump(engine)["env"]["ZUVI_ENGINE_PORT"], "5232");
  EXPECT_EQ(zuvi::state::current_engine_port(t.state), 5232);
  // A foreign holder of the port must be left running. The test ends it itself below.
  EXPECT_TRUE(zuvi::framework::read_process(foreign->process->pid()).has_value());
  stop_local_services(*t.host);
  foreign->process->send_signal(SIGKILL);
}

TEST(CrashLoop, QuickCrashesBackOffThenGiveUp) {
  zuvi::framework::ManualClock clock;  // outlives the host: its background jobs read it until they end
  TestHost t;
  // This clock is never advanced, so all crashes fall within the same 60 seconds however long the
  // test really takes.
  t.host->clock = &clock;
  // The five delays add up to 15.5 seconds; scaled by 0.01 the sleeps take about 155ms. The log
  // still prints the unscaled values, which the loop below relies on.
  t.host->timings.watchdog_sleep_scale = 0.01;
  // 99 is far above the six starts that happen, so no instance survives. The stderr text is
  // expected again at the end of the fatal message.
  install_fake(t.shell_dir, "zuvi-daemon", {{"crash_first", 99}, {"crash_after_ms", 20}, {"stderr", {"EACCES: cannot open"}}});
  ASSERT_TRUE(start_daemon(*t.host));
  ASSERT_TRUE(wait_until([&] { return !t.events_named("zuvi://daemon-fatal").empty(); }, 60000ms));
  const std::string err = t.err();
  // Each search starts at the previous match, so the delays must appear in rising order and the
  // give-up line after the last of them.
  std::size_t at = 0;
  for (int delay : {500, 1000, 2000, 4000, 8000}) {
    at = err.find(fmt::format("[zuvi-daemon] watchdog respawning after {}ms\n", delay), at);
    ASSERT_NE(at, std::string::npos) << delay;
  }
  EXPECT_NE(err.find("[zuvi-daemon] crash-looping: 5 restarts within 60s, giving up\n", at), std::string::npos);
  EXPECT_EQ(t.events_named("zuvi://daemon-fatal")[0]["message"],
            "daemon 反复崩溃，已停止自动重启（可手动重启）: EACCES: cannot open");
  // The status follows the fatal event on the runner's thread.
  EXPECT_TRUE(wait_until([&] { return t.slot("zuvi-daemon").status == "error"; }, 3000ms));
  // One first start plus five restarts; the sixth crash brings no further instance.
  EXPECT_EQ(t.state.daemon_instance.load(), 6u);
}

TEST(CrashLoop, CrashesAMinuteApartAlwaysRestartQuickly) {
  zuvi::framework::ManualClock clock;  // outlives the host: its background jobs read it until they end
  TestHost t;
  t.host->clock = &clock;
  t.host->timings.watchdog_sleep_scale = 0.1;
  // Crashes come well after the clock moved, however slow the machine. The clock moves only once
  // the crash has been counted: the watchdog's line comes after the count, "terminated" before it.
  install_fake(t.shell_dir, "zuvi-engine", {{"crash_first", 6}, {"crash_after_ms", 400}});
  ASSERT_TRUE(start_engine(*t.host));
  for (std::size_t crash = 1; crash <= 6; ++crash) {
    ASSERT_TRUE(wait_until([&] { return count_of(t.err(), "[zuvi-engine] watchdog respawning after") >= crash; }, 30000ms))
        << crash;
    // 61 seconds puts the counted crash outside the 60-second window. The next instance crashes
    // 400ms after it starts, and the respawn itself waits about 50ms (500ms times 0.1), which
    // leaves time to move the clock before the next crash.
    clock.advance(61s);
  }
  ASSERT_TRUE(wait_until([&] { return t.state.engine_instance.load() == 7; }, 30000ms));
  // Both counts being 6 means that no respawn took a longer delay, so the back-off never grew.
  EXPECT_EQ(count_of(t.err(), "watchdog respawning after 500ms"), 6u);
  EXPECT_EQ(count_of(t.err(), "watchdog respawning after"), 6u);
  EXPECT_TRUE(t.events_named("zuvi://engine-fatal").empty());
  stop_local_services(*t.host);
}

TEST(CrashLoop, NothingRestartsOnceQuitting) {
  TestHost t;
  install_fake(t.shell_dir, "zuvi-engine", {});
  ASSERT_TRUE(start_engine(*t.host));
  stop_local_services(*t.host);
  // Waiting for "exited" makes sure the termination was handled before the test looks for a
  // respawn.
  ASSERT_TRUE(wait_until([&] { return t.slot("zuvi-engine").status == "exited"; }, 3000ms));
  // Longer than the shortest respawn delay of 500ms, so a restart wrongly scheduled by the exit
  // would show up in the counter.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(t.state.engine_instance.load(), 1u);
  EXPECT_EQ(t.err().find("watchdog"), std::string::npos);
  // The refusal is not an error: the call succeeds, and only the unchanged instance number shows
  // that nothing was started.
  ASSERT_TRUE(start_engine(*t.host));  // starts after the stop are refused too
  EXPECT_EQ(t.state.engine_instance.load(), 1u);
}

TEST(CrashLoop, AnOldDaemonsLateExitLeavesTheNewDaemonAlone) {
  TestHost t;
  install_fake(t.shell_dir, "zuvi-daemon", {});
  ASSERT_TRUE(start_daemon(*t.host));
  // The first daemon's slots were emptied (as a kill does) but its termination has not come yet.
  std::optional<zuvi::state::SidecarChild> old_child;
  (void)t.state.daemon_child.with([&](auto& value) { old_child = std::exchange(value, std::nullopt); });
  (void)t.state.daemon_pid.set(std::nullopt);
  // The old daemon must already hold its port, or the new start would have nothing to replace.
  ASSERT_TRUE(wait_until([] { return port_accepts(23478); }, 3000ms));
  // Leave the port to the new daemon: the old one is ours, so the new start replaces it.
  ASSERT_TRUE(start_daemon(*t.host));
  const auto new_pid = pid_in(t.state.daemon_pid);
  ASSERT_TRUE(new_pid.has_value());
  // The test took the handle out of the state, so it is the one to signal and release the old
  // process.
  old_child->process->send_signal(SIGKILL);
  old_child.reset();
  // Gives the old exit time to be handled, and exceeds the 500ms delay after which a mistaken
  // respawn would appear.
  std::this_thread::sleep_for(800ms);
  // An exit handler that cleared the slots without checking whose exit it was would wipe the new
  // daemon's pid and child, or set its status to exited. Instance 2 shows that no third daemon was
  // started.
  EXPECT_EQ(pid_in(t.state.daemon_pid), new_pid);
  EXPECT_TRUE(t.state.daemon_child.with([](auto& value) { return value.has_value(); }).value());
  EXPECT_EQ(t.slot("zuvi-daemon").status, "running");
  EXPECT_EQ(t.state.daemon_instance.load(), 2u);
  stop_local_services(*t.host);
}

TEST(Bootstrap, StableProfileEndToEnd) {
  TestHost t;
  install_fake(t.shell_dir, "zuvi-engine", {});
  install_fake(t.shell_dir, "zuvi-daemon", {});
  write_file(t.shell_dir / "zuvi", "cli");
  ServiceProfile profile = t.host->profile_from_var().value();
  bootstrap_local_services(*t.host, profile);
  // In the stable profile these three are remote, so the bootstrap only records a message for
  // them; just the engine and the daemon are installed as fakes here.
  EXPECT_EQ(t.slot("zuvi-account").last_message, "stable 环境使用远端 Account 服务");
  EXPECT_EQ(t.slot("zuvi-server").last_message, "stable 环境使用远端 Server 服务");
  EXPECT_EQ(t.slot("zuvi-marketplace").last_message, "stable 环境使用 Marketplace 服务: https://market.example.test");
  EXPECT_TRUE(wait_until([&] { return t.events_named("zuvi://engine-ready").size() == 1 &&
                                      t.events_named("zuvi://daemon-ready").size() == 1; }, 5000ms));
  EXPECT_TRUE(fs::exists(t.home / "bin" / "zuvi"));
  // Several liveness periods later both services still run: the loops probe without killing.
  std::this_thread::sleep_for(5 * t.host->timings.liveness_period);
  EXPECT_EQ(t.slot("zuvi-engine").status, "running");
  EXPECT_EQ(t.slot("zuvi-daemon").status, "running");
  // The running status alone could hide a quick restart; the instance number still being 1 rules
  // that out.
  EXPECT_EQ(t.state.engine_instance.load(), 1u);
  stop_local_services(*t.host);
}

TEST(Bootstrap, WithoutHomeTheServicesStillStart) {
  TestHost t;
  install_fake(t.shell_dir, "zuvi-engine", {{"dump", true}});
  install_fake(t.shell_dir, "zuvi-daemon", {});
  // Without a home the tool cannot be installed. That failure is logged, and the bootstrap must go
  // on to start both services.
  t.host->home_dir = [] { return std::optional<fs::path>(); };
  bootstrap_local_services(*t.host, t.host->profile_from_var().value());
  EXPECT_NE(t.err().find("[zuvi-desktop] zuvi-daemon install Zuvi CLI failed: unable to determine Zuvi home directory\n"),
            std::string::npos);
  EXPECT_TRUE(wait_until([&] { return t.events_named("zuvi://daemon-ready").size() == 1; }, 5000ms));
  const json env = wait_for_dump(t.shell_dir / "zuvi-engine")["env"];
  EXPECT_EQ(env["PATH"], "/usr/bin:/bin");  // inherited, no home bin
  // The variable is left out altogether, not passed as an empty string, when there is no home to
  // name.
  EXPECT_FALSE(env.contains("ZUVI_HOME"));
  stop_local_services(*t.host);
}

/*
 * Checks the rules that decide which ports and processes the services may use at start: walking a
 * process tree, matching paths against install roots, judging who occupies a port, finding
 * listening sockets, and recalling earlier ports. Most of these are fed literal tables, so no real
 * process or socket is involved. The tests for earlier ports and for start paths use a TestHost,
 * which supplies a home folder, environment and state of their own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "framework/process/proc_net.h"
#include "service_test_support.h"
#include "services/install_roots.h"
#include "services/port_choice.h"
#include "services/port_occupant.h"
#include "services/process_tree.h"
#include "services/start_routines.h"

using namespace zuvi::services;
using namespace zuvi::services::testing;

TEST(ProcessTree, BreadthFirstOrderAndCyclesVisitedOnce) {
  // A=10 with children B=11, C=12 in snapshot order; B's child D=13; 20 names itself as parent.
  const std::vector<std::pair<pid_t, pid_t>> pairs = {{12, 10}, {11, 10}, {13, 11}, {20, 20}, {10, 13}};
  // 12 comes before 11 because siblings keep the order of the snapshot; 13 is one level deeper and
  // follows both.
  EXPECT_EQ(collect_process_tree(pairs, 10), (std::vector<pid_t>{10, 12, 11, 13}));
  EXPECT_EQ(collect_process_tree(pairs, 20), (std::vector<pid_t>{20}));
  // The root is part of the result even if the snapshot does not mention it.
  EXPECT_EQ(collect_process_tree({}, 99), (std::vector<pid_t>{99}));
}

TEST(PortRules, PathsInsideRoots) {
  const std::vector<std::string> roots = {"/opt/Zuvi/", "/home/u/.tovu"};
  EXPECT_TRUE(path_inside_roots("/opt/zuvi/zuvi-daemon", roots));
  // Outer spaces are trimmed, case is ignored, repeated slashes collapse and a backslash counts as
  // a separator, so this compares as /opt/zuvi/bin/zuvi-engine.
  EXPECT_TRUE(path_inside_roots("  /OPT//Zuvi\\bin/zuvi-engine ", roots));
  EXPECT_TRUE(path_inside_roots("/opt/zuvi", roots));
  // A match has to end at a folder boundary; a plain prefix test would accept this sibling folder.
  EXPECT_FALSE(path_inside_roots("/opt/zuvi-old/zuvi-daemon", roots));
  EXPECT_FALSE(path_inside_roots("", roots));
  // Blank roots are skipped, since an empty prefix would otherwise claim every path on the system.
  EXPECT_FALSE(path_inside_roots("/x", {"", "  "}));
}

TEST(PortRules, OccupantSummaries) {
  // Paths are sorted with duplicates removed, and the pids show up only when no path is known.
  EXPECT_EQ(summarize_occupant_processes({"/b/y", "/a/x", "/b/y"}, {1, 2}), "/a/x、/b/y");
  EXPECT_EQ(summarize_occupant_processes({}, {4120, 8836}), "pid 4120,8836");
  EXPECT_EQ(summarize_occupant_processes({}, {}), "未知进程");
}

TEST(PortRules, Verdicts) {
  const std::vector<std::string> roots = {"/opt/zuvi"};
  const uid_t me = 1000;
  auto holder = [](pid_t pid, uid_t uid, std::string exe) { return PortHolder{pid, uid, std::move(exe)}; };
  auto occupant = [](std::vector<PortHolder> holders, std::optional<std::string> marker, bool healthy) {
    PortOccupant o;
    o.listening = true;
    o.healthy = healthy;
    o.service_marker = std::move(marker);
    // Every holder adds its pid, but only a known executable adds a path, so the two lists can
    // differ in length.
    for (auto& h : holders) {
      o.pids.push_back(static_cast<std::uint32_t>(h.pid));
      if (!h.exe_path.empty()) o.image_paths.push_back(h.exe_path);
    }
    // Moved only now, because the loop above still reads the holders.
    o.holders = std::move(holders);
    return o;
  };
  struct Case {
    const char* what;
    PortOccupant occupant;
    VerdictKind kind;
    std::string detail;
    std::vector<std::uint32_t> own;
  };
  // A leftover of ours needs a process of the same user whose executable lies inside a root. A
  // marker adds to that but cannot replace it, and its zuvi- prefix is matched with case. The pids
  // to act on are just the holders that pass, so with 7 in the root and 9 outside it only 7 is
  // listed. With neither marker nor holder known, a healthy answer gives Foreign and an unhealthy
  // one Undetermined.
  const std::vector<Case> cases = {
      {"nothing listens", PortOccupant{}, VerdictKind::Free, "", {}},
      {"marker and own process", occupant({holder(7, me, "/opt/zuvi/zuvi-daemon")}, "zuvi-daemon", true),
       VerdictKind::OwnLeftover, "/health service 标记 = zuvi-daemon", {7}},
      {"bare prefix marker counts", occupant({holder(7, me, "/opt/zuvi/x")}, "zuvi-", true), VerdictKind::OwnLeftover,
       "/health service 标记 = zuvi-", {7}},
      {"marker alone never kills", occupant({holder(7, me, "/usr/bin/python3")}, "zuvi-daemon", true),
       VerdictKind::Foreign, "诊断壳未取得全部占用进程属于本安装目录/数据根的路径证据，保留进程并回退选口", {}},
      {"marker of another user's process", occupant({holder(7, me + 1, "/opt/zuvi/zuvi-daemon")}, "zuvi-daemon", true),
       VerdictKind::Foreign, "诊断壳未取得全部占用进程属于本安装目录/数据根的路径证据，保留进程并回退选口", {}},
      {"upper-case prefix is foreign", occupant({holder(7, me, "/opt/zuvi/x")}, "ZUVI-daemon", true), VerdictKind::Foreign,
       "HTTP 200 但 service 标记非 zuvi 体系：ZUVI-daemon", {}},
      {"co-listener survives", occupant({holder(7, me, "/opt/zuvi/zuvi-daemon"), holder(9, me, "/usr/bin/python3")}, "zuvi-daemon", true),
       VerdictKind::OwnLeftover, "/health service 标记 = zuvi-daemon", {7}},
      {"own path without marker", occupant({holder(7, me, "/OPT/Zuvi/zuvi-daemon")}, std::nullopt, false),
       VerdictKind::OwnLeftover, "占用进程镜像属 zuvi 体系路径：/OPT/Zuvi/zuvi-daemon（pid 7）", {7}},
      {"sibling folder is foreign", occupant({holder(7, me, "/opt/zuvi-old/zuvi-daemon")}, std::nullopt, false),
       VerdictKind::Foreign, "占用进程 /opt/zuvi-old/zuvi-daemon 不属 zuvi 体系路径", {}},
      {"healthy without marker or path", occupant({holder(7, me, "")}, std::nullopt, true), VerdictKind::Foreign,
       "HTTP 200 但无 service 标记，且无法定位占用进程", {}},
      {"no pid, no path", occupant({}, std::nullopt, false), VerdictKind::Undetermined, "端口被占（未知进程）但无法定位占用进程", {}},
  };
  for (const auto& c : cases) {
    const auto verdict = describe_port_occupant(c.occupant, roots, "com.tovu.desktop", me);
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(verdict.detail, c.detail) << c.what;
    EXPECT_EQ(verdict.own_pids, c.own) << c.what;
  }
  // A diagnostic build needs path evidence for every listening process.
  const auto strict = describe_port_occupant(occupant({holder(7, me, "/opt/zuvi/zuvi-daemon"), holder(9, me, "")}, "zuvi-daemon", true),
                                             roots, kDiagnosticIdentifier, me);
  // The marker and the path of pid 7 both match, yet the unknown path of pid 9 is enough to
  // refuse, and no pid is offered for action.
  EXPECT_EQ(strict.kind, VerdictKind::Foreign);
  EXPECT_TRUE(strict.own_pids.empty());
}

TEST(PortRules, ListeningInodesFromProcTable) {
  // Ports are in hex: 5B76 is 23414 and 1470 is 5232. State 0A is a listening socket and 01 an
  // established connection.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:5B76 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1 0\n"
      "   1: 0100007F:5B76 0100007F:9999 01 00000000:00000000 00:00000000 00000000     0        0 4343 1 0\n"
      "   2: 00000000:1470 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4444 1 0\n";
  // Row 1 has the same local port but is a connection and not a listener, so its inode 4343 must
  // be left out.
  EXPECT_EQ(zuvi::framework::parse_listening_inodes(table, 23414), (std::vector<std::uint64_t>{4242}));
  EXPECT_EQ(zuvi::framework::parse_listening_inodes(table, 5232), (std::vector<std::uint64_t>{4444}));
}

TEST(PortRules, PreviousPorts) {
  EXPECT_EQ(port_of_engine_url("http://127.0.0.1:5236/api"), 5236);
  // A URL without an explicit port gives no value, not the scheme's default of 80.
  EXPECT_EQ(port_of_engine_url("http://localhost/"), std::nullopt);
  // The colons inside the brackets belong to the IPv6 address and must not be taken for a port
  // separator.
  EXPECT_EQ(port_of_engine_url("http://[::1]"), std::nullopt);
  // 70000 exceeds 65535 and is rejected; stored in 16 bits it would wrap to 4464.
  EXPECT_EQ(port_of_engine_url("http://127.0.0.1:70000"), std::nullopt);
  EXPECT_EQ(port_of_engine_url("http://127.0.0.1:+5233"), 5233);

  struct Case {
    std::string file;
    std::optional<std::uint16_t> daemon;
    std::optional<std::uint16_t> engine;
  };
  // Only a JSON integer within range counts as a port, so 23481.0 and -1 give nothing while 0
  // passes through as 0. A wrong type or broken JSON means no earlier port, not an error.
  const std::vector<Case> cases = {
      {R"({"port":23481,"engineUrl":"http://127.0.0.1:5236/api"})", 23481, 5236},
      {R"({"port":23481.0})", std::nullopt, std::nullopt},
      {R"({"port":-1,"engineUrl":5})", std::nullopt, std::nullopt},
      {R"({"port":0})", 0, std::nullopt},
      {"not json", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh host for each case keeps the engine port set at the end of one round from hiding the
    // file in the next.
    TestHost t;
    write_file(t.home / "runtime" / "desktop-services.json", c.file);
    EXPECT_EQ(previous_daemon_port(*t.host), c.daemon) << c.file;
    EXPECT_EQ(previous_engine_port(*t.host), c.engine) << c.file;
    // The state's own slot wins over the file.
    (void)t.state.engine_port.set(5239);
    EXPECT_EQ(previous_engine_port(*t.host), 5239);
  }
}

TEST(StartRoutines, PathEntryAndTokenPath) {
  // The existing /h/bin is removed so that it appears once, at the front. The empty entry between
  // the colons stays, because in PATH it means the current folder.
  EXPECT_EQ(prepend_path_entry("/h/bin", std::string("/a:/h/bin::/b")), "/h/bin:/a::/b");
  // /h//bin/ is recognised as the same folder although it is spelled differently.
  EXPECT_EQ(prepend_path_entry("/h/bin", std::string("/h//bin/:/a")), "/h/bin:/a");
  EXPECT_EQ(prepend_path_entry("/h/bin", std::nullopt), "/h/bin");

  TestHost t;
  EXPECT_EQ(daemon_local_token_path(*t.host), t.home / "daemon-local-token");
  t.set_env("ZUVI_DAEMON_LOCAL_TOKEN_PATH", "tokens/daemon.txt");
  // A relative override is resolved against t.root and not against the home folder.
  EXPECT_EQ(daemon_local_token_path(*t.host), t.root.path() / "tokens" / "daemon.txt");
  t.set_env("ZUVI_DAEMON_LOCAL_TOKEN_PATH", " \xEF\xBB\xBF ");  // blank with a byte-order mark
  EXPECT_EQ(daemon_local_token_path(*t.host), t.home / "daemon-local-token");
  // With no home folder there is nothing to build the defaults from. The override is still blank
  // at this point, so the token path has no other source either.
  t.host->home_dir = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(daemon_local_token_path(*t.host), std::nullopt);
  EXPECT_EQ(path_env_with_home_bin(*t.host), std::nullopt);
}

/*
 * Pins the rules behind starting and presenting the services: how output lines get a level, how
 * the daemon's ready line and local token are read, how URLs split into host and port, and how the
 * command-line tool is installed and linked. Tests that need a host build a fresh TestHost, change
 * its environment or files, call the function under test with it, and read the outcome from the
 * return value, the service slot, the captured console text or the disk. Rules with many inputs
 * are tables run through a loop, which prints the input or the row index on failure. No state
 * passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service_test_support.h"
#include "services/bootstrap.h"
#include "services/daemon_start.h"
#include "services/endpoints.h"
#include "services/output_runner.h"
#include "services/user_bin_link.h"

using namespace zuvi::services;
using namespace zuvi::services::testing;

TEST(OutputLines, LevelsFollowTheMarkerRules) {
  struct Case {
    std::string line;
    std::string stream_default;
    std::string level;
  };
  // In the marker rows the stream default differs from the expected level, so a missed marker
  // cannot pass by accident. Markers match inside longer words: "nonfatal" counts as an error and
  // "INFORMATION" as info. The missing model provider is a warning although its line begins with
  // ERROR, so that rule has to win over the plain error marker.
  const std::vector<Case> cases = {
      {"warning: disk almost full", "error", "warn"},
      {"panic: boom", "info", "error"},
      {"[info] started", "error", "info"},
      {"no marker at all", "error", "error"},
      {"no marker at all", "info", "info"},
      {"ERROR provider does not exist in model list", "info", "warn"},
      {"a nonfatal thing", "info", "error"},
      {"INFORMATION follows", "error", "info"},
      {"x\tERROR\ty", "info", "error"},
      {"trace: details", "error", "info"},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_line_level(c.line, c.stream_default), c.level) << c.line;
}

// A marker outranks the stream: the warning arrives with default "error", yet only the last
// message is set and the last error stays unset.
TEST(OutputLines, ClassifiedLinesLandOnTheSlot) {
  TestHost t;
  classify_service_line(*t.host, "zuvi-engine", "error", "warning: disk almost full");
  EXPECT_EQ(t.slot("zuvi-engine").last_message, "warning: disk almost full");
  EXPECT_FALSE(t.slot("zuvi-engine").last_error.has_value());
  classify_service_line(*t.host, "zuvi-engine", "error", "");  // an empty stderr line
  // An unset optional never equals a string, so this tells an empty error text from no error at
  // all.
  EXPECT_EQ(t.slot("zuvi-engine").last_error, std::string());
  classify_service_line(*t.host, "zuvi-engine", "info", "");
  EXPECT_EQ(t.state.recent_events.get().value().size(), 1u);  // empty lines add no event
}

TEST(OutputLines, VerboseFlagAndReadyLine) {
  // Letter case is ignored but blanks are not trimmed, so "TRUE" switches verbose logs on and " 1"
  // does not.
  const std::vector<std::pair<std::string, bool>> flags = {{"TRUE", true}, {"Yes", true}, {"on", true}, {"1", true},
                                                           {" 1", false}, {"2", false}, {"", false}};
  for (const auto& [value, expected] : flags) {
    TestHost t;
    t.set_env("ZUVI_DESKTOP_VERBOSE_LOGS", value);
    EXPECT_EQ(verbose_logs_enabled(*t.host), expected) << value;
  }
  // The key order is free. An empty url still counts as a ready line and gives "", which callers
  // must tell apart from nullopt, the answer for a line that is no ready line. Blanks after the
  // object are accepted, other text is not.
  EXPECT_EQ(parse_daemon_ready_line(R"({"url":"http://127.0.0.1:9","type":"zuvi-daemon-ready"})"), "http://127.0.0.1:9");
  EXPECT_EQ(parse_daemon_ready_line(R"({"type":"zuvi-daemon-ready","url":""} )"), "");
  EXPECT_EQ(parse_daemon_ready_line("zuvi-daemon-ready"), std::nullopt);
  EXPECT_EQ(parse_daemon_ready_line(R"({"type":"Zuvi-Daemon-Ready","url":"x"})"), std::nullopt);
  EXPECT_EQ(parse_daemon_ready_line(R"({"type":"zuvi-daemon-ready","url":5})"), std::nullopt);
  EXPECT_EQ(parse_daemon_ready_line(R"({"type":"zuvi-daemon-ready","url":"x"} trailing)"), std::nullopt);
}

TEST(DaemonToken, ReadsTrimsAndReportsFailures) {
  TestHost t;
  const auto token_file = t.home / "daemon-local-token";
  struct Case {
    std::optional<std::string> content;  // none: no file
    nlohmann::ordered_json expected;
  };
  // A missing file, an empty file and a file of blanks all answer null without an error. Only the
  // trailing newline separates the first row's content from its expected token.
  const std::vector<Case> cases = {
      {"secret-token\n", "secret-token"}, {"", nullptr}, {" \n\t", nullptr}, {std::nullopt, nullptr}};
  for (const auto& c : cases) {
    std::error_code ignored;
    // Starting each round without the file makes the last row a test of absence, not of what the
    // row before left behind.
    fs::remove(token_file, ignored);
    if (c.content) write_file(token_file, *c.content);
    auto answer = desktop_daemon_local_token(*t.host);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.expected);
  }
  fs::remove(token_file);
  // A folder at the token's path exists but cannot be read as a file, which must be reported as a
  // failure and not as "no token".
  fs::create_directories(token_file);
  auto folder = desktop_daemon_local_token(*t.host);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("读取 daemon 本地口令失败: ")) << folder.error();

  // A value of blanks counts as unset and gives the packaged default. Any other value is kept
  // exactly, blanks included, so " off " is not turned into "off".
  t.set_env("ZUVI_DAEMON_LOCAL_AUTH", "   ");
  EXPECT_EQ(daemon_local_auth_mode(*t.host).mode, "enforce");
  EXPECT_EQ(daemon_local_auth_mode(*t.host).source, "packaged default");
  t.set_env("ZUVI_DAEMON_LOCAL_AUTH", " off ");
  EXPECT_EQ(daemon_local_auth_mode(*t.host).mode, " off ");
  EXPECT_EQ(daemon_local_auth_mode(*t.host).source, "operator override");
}

TEST(Endpoints, HostAndPortOfUrls) {
  struct Case {
    std::string url;
    std::string host;
    std::uint16_t port;
  };
  const std::vector<Case> cases = {
      {"https://market.example.test", "market.example.test", 443},
      {"HTTPS://market.example.test", "market.example.test", 80},
      {"market.example.test/x", "market.example.test", 80},
      {"http://user:pw@127.0.0.1:8910/api", "127.0.0.1", 8910},
      {"http://[::1]:18080", "::1", 18080},
      {"http://[::1]", "::1", 80},
      {"http://host:abc", "host:abc", 80},
      {"  ", "", 80},
  };
  for (const auto& c : cases) {
    const auto target = endpoint_host_port(c.url);
    EXPECT_EQ(target.host, c.host) << c.url;
    EXPECT_EQ(target.port, c.port) << c.url;
  }
  // The second argument is the fallback port. The text after the last colon must be a number as a
  // whole: "5240/" gives 5231, while "+5240" is accepted as 5240.
  EXPECT_EQ(local_port_of("http://127.0.0.1:5240", 5231), 5240);
  EXPECT_EQ(local_port_of("http://127.0.0.1:5240/", 5231), 5231);
  EXPECT_EQ(local_port_of("http://127.0.0.1:+5240", 5231), 5240);
  EXPECT_FALSE(check_url_reachable(""));
}

TEST(Endpoints, ReachabilityOnLoopback) {
  // An ephemeral listener of this test on 127.0.0.1.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname reads it
  // back after the bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // No accept is needed: the kernel completes connections into the listen backlog, and that is
  // enough for a reachability probe.
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  ServiceProfile profile;
  profile.marketplace_url = url;
  profile.account_base_url = "";
  profile.server_base_url = "http://localhost:" + std::to_string(port);
  // The daemon URL names a host under .invalid, which never resolves, yet it is expected to be
  // reachable: only its port is used, and it is tried on the local machine.
  const auto list = check_endpoints(profile, "http://example.invalid:" + std::to_string(port), url + "/");
  ASSERT_EQ(list.size(), 5u);
  // Comparing the dumped text of ordered JSON also fixes the order of the keys, which comparing
  // parsed values might not show.
  EXPECT_EQ(to_json(list[1]).dump(), nlohmann::ordered_json({{"name", "zuvi-daemon"}, {"label", "Plugin Daemon"},
                                                             {"url", "http://example.invalid:" + std::to_string(port)},
                                                             {"checked", true}, {"reachable", true}})
                                         .dump());
  EXPECT_EQ(list[0].url, url + "/");  // a trailing '/' makes the default port the one tried
  EXPECT_TRUE(list[2].reachable);
  // The empty account URL gives the unreachable entry.
  EXPECT_FALSE(list[3].reachable);
  EXPECT_TRUE(list[4].reachable);
  ::close(fd);
  EXPECT_FALSE(check_local_reachable(port));
}

TEST(UserBinLink, LinksTheToolReplacingOnlyOurOwnLinks) {
  enum class Before { Nothing, NoFolder, Current, OurOldLink, ForeignFile, ForeignLink };
  struct Case {
    Before before;
    bool folder_on_path;
    bool linked;          // "zuvi" points at the installed tool afterwards
    std::string out;      // console lines, with <bin> and <tool> for the paths
    std::string err;
  };
  const std::string linked = "[zuvi-desktop] Zuvi CLI linked: <bin>/zuvi -> <tool>\n";
  const std::string notice = "[zuvi-desktop] <bin> is not on PATH: add it to your shell's PATH to run zuvi from a terminal\n";
  const std::string foreign = "[zuvi-desktop] <bin>/zuvi exists and is not a Zuvi CLI link — left alone\n";
  // The "linked" line appears only when a link is made, so a current link stays silent. The PATH
  // notice is independent of that and comes whenever the folder is not on PATH. A foreign file or
  // link gives only the error line.
  const std::vector<Case> cases = {
      {Before::NoFolder, true, true, linked, ""},
      {Before::Nothing, false, true, linked + notice, ""},
      {Before::Current, true, true, "", ""},
      {Before::Current, false, true, notice, ""},
      {Before::OurOldLink, true, true, linked, ""},
      {Before::ForeignFile, true, false, "", foreign},
      {Before::ForeignLink, true, false, "", foreign},
  };
  for (const auto& c : cases) {
    TestHost t;
    const fs::path bin = t.root.path() / "xdg-bin";
    const fs::path tool = t.home / "bin" / "zuvi";
    write_file(tool, "tool");
    t.env.emplace_back("XDG_BIN_HOME", bin.string());
    // The first entry of the host's environment has to be PATH for this to work. The trailing "/"
    // checks that the folder is recognised on PATH despite the different spelling.
    t.env[0].second = c.folder_on_path ? "/usr/bin:" + bin.string() + "/" : "/usr/bin:/bin";
    if (c.before != Before::NoFolder) fs::create_directories(bin);
    const fs::path link = bin / "zuvi";
    switch (c.before) {
      case Before::Current: fs::create_symlink(tool, link); break;
      // This target is not the current tool's path, so ownership must be judged from the form of
      // the target rather than by equality.
      case Before::OurOldLink: fs::create_symlink("/old/home/.tovu/bin/zuvi", link); break;
      case Before::ForeignFile: write_file(link, "someone else's zuvi"); break;
      case Before::ForeignLink: fs::create_symlink("/usr/local/bin/other", link); break;
      default: break;
    }
    link_cli_into_user_bin(*t.host, tool);
    const auto fill = [&](std::string text) {
      for (const auto& [mark, value] : {std::pair{std::string("<bin>"), bin.string()}, std::pair{std::string("<tool>"), tool.string()}}) {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), value);
      }
      return text;
    };
    const int index = static_cast<int>(&c - cases.data());
    // is_symlink comes first because read_symlink throws on a regular file, which is what the
    // ForeignFile row leaves here.
    EXPECT_EQ(fs::is_symlink(link) && fs::read_symlink(link) == tool, c.linked) << index;
    EXPECT_EQ(t.out(), fill(c.out)) << index;
    EXPECT_EQ(t.err(), fill(c.err)) << index;
    if (c.before == Before::ForeignFile) {
      EXPECT_EQ(read_file(link), "someone else's zuvi");
    }
  }
}

TEST(UserBinLink, RetiredAliasGoesOnlyWhenItIsOurs) {
  TestHost t;
  const fs::path bin = t.root.path() / "home-dir" / ".local" / "bin";
  const fs::path tool = t.home / "bin" / "zuvi";
  write_file(tool, "tool");
  t.env.emplace_back("HOME", (t.root.path() / "home-dir").string());  // no XDG_BIN_HOME: ~/.local/bin
  fs::create_directories(bin);
  // The alias points at a file that was never created, so it dangles and must be removed all the
  // same.
  fs::create_symlink(t.home / "bin" / "tovu", bin / "tovu");
  link_cli_into_user_bin(*t.host, tool);
  // symlink_status looks at the link itself. A plain exists on the path would follow the dangling
  // link and report it gone even if it were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "tovu")));
  EXPECT_EQ(fs::read_symlink(bin / "zuvi"), tool);

  write_file(bin / "tovu", "a foreign tovu");
  link_cli_into_user_bin(*t.host, tool);
  EXPECT_EQ(read_file(bin / "tovu"), "a foreign tovu");
}

TEST(CliInstall, CopiesOnlyWhatChangedAndFailsWithoutHome) {
  TestHost t;
  const auto shipped = t.shell_dir / "zuvi";
  const auto installed = t.home / "bin" / "zuvi";
  // Neither a shipped nor an installed copy exists yet, and the message names the installed path.
  auto missing = install_cli(*t.host);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Zuvi CLI not found at " + installed.string() + " and no bundled CLI was available");

  write_file(shipped, "v1");
  write_file(t.home / "bin" / "tovu", "old alias");
  ASSERT_TRUE(install_cli(*t.host));
  EXPECT_EQ(read_file(installed), "v1");
  EXPECT_EQ(fs::status(installed).permissions(), fs::perms(0755));
  EXPECT_FALSE(fs::exists(t.home / "bin" / "tovu"));
  // Same size and an installed copy at least as new: kept; another size: copied even when newer.
  write_file(installed, "v0");
  // An explicit hour makes the installed copy newer whatever the file system's time resolution.
  fs::last_write_time(installed, fs::last_write_time(shipped) + std::chrono::hours(1));
  ASSERT_TRUE(install_cli(*t.host));
  EXPECT_EQ(read_file(installed), "v0");
  write_file(installed, "v0-longer");
  fs::last_write_time(installed, fs::last_write_time(shipped) + std::chrono::hours(1));
  ASSERT_TRUE(install_cli(*t.host));
  EXPECT_EQ(read_file(installed), "v1");

  // The tool is already installed at this point, so the failure can only come from the unknown
  // home.
  t.host->home_dir = [] { return std::optional<fs::path>(); };
  auto no_home = install_cli(*t.host);
  ASSERT_FALSE(no_home);
  EXPECT_EQ(no_home.error().message, "unable to determine Zuvi home directory");
}

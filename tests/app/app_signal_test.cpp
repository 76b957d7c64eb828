// The built zuvi-desktop beside fake services, in its own PID namespace: ended by a signal it
// stops its services through its normal exit; killed outright, its services die with it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/process/proc_snapshot.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs at least once and a state already reached
// returns at once. False comes only from a poll that failed before the deadline was found to have
// passed.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The search resumes one character after each match's start, so overlapping matches count too:
// "aa" occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// An installation folder (the shell with a fake engine and daemon beside it) and a private home.
class ShellInNamespace : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "zuvi-signal-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "app");
    for (const char* sub : {"data", "config", "cache", "state", "runtime"}) fs::create_directories(root / sub);
    // The XDG rules require a runtime folder that its owner alone can access, whatever the umask
    // gave it.
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::error_code linked;
    // A hard link saves copying the executable but cannot cross file systems; the error code turns
    // that failure into the copy below.
    fs::create_hard_link(ZUVI_DESKTOP_PATH, root / "app" / "zuvi-desktop", linked);
    if (linked) fs::copy_file(ZUVI_DESKTOP_PATH, root / "app" / "zuvi-desktop");
    // One fake program serves as both services; its two file names tell them apart in services().
    for (const char* service : {"zuvi-engine", "zuvi-daemon"}) fs::copy_file(FAKE_SIDECAR_PATH, root / "app" / service);
  }
  void TearDown() override {
    // waitpid with WNOHANG gives 0 only while the child still runs. The check for a positive pid
    // matters as well: `shell` is -1 before a launch and after reaping, and kill(-1) would signal
    // every process within reach.
    if (shell > 0 && ::waitpid(shell, nullptr, WNOHANG) == 0) {
      ::kill(shell, SIGKILL);
      ::waitpid(shell, nullptr, 0);
    }
    // The services are the shell's children, not the test's, so they can be killed here but not
    // waited for.
    for (pid_t pid : services()) ::kill(pid, SIGKILL);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Starts the shell with its output in the log, then waits until both services run. All strings
  // and pointer arrays are built before the fork, leaving the child only plain system calls to
  // make.
  void launch() {
    std::vector<std::string> env;
    for (char** entry = ::environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      // Inherited values are dropped rather than just followed by new ones, because a lookup
      // usually takes the first of two entries with the same name.
      if (text.starts_with("HOME=") || text.starts_with("XDG_") || text.starts_with("ZUVI_")) continue;
      env.push_back(text);
    }
    for (const auto& [name, sub] : {std::pair{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                    {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},
                                    {"XDG_RUNTIME_DIR", "runtime"}}) {
      env.push_back(std::string(name) + "=" + (root / sub).string());
    }
    env.push_back("HOME=" + root.string());
    env.push_back("ZUVI_DESKTOP_ENV=stable");
    const std::string program = (root / "app" / "zuvi-desktop").string();
    const std::string log_path = log().string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    // These pointers refer into the strings of `env`, which must not grow or change from here
    // until execve.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
      // Both output streams share this one open file and thus its write position, so neither
      // overwrites the other's lines.
      const int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ASSERT_TRUE(wait_until([&] { return services().size() == 2; }, 60s)) << zuvi::test::read_file(log());
  }

  // Gives the exit code, or 128 plus the signal number (SIGKILL is 9, so 137), and nullopt when
  // the limit passes first. Reaping resets `shell`, since the system may reuse that pid and
  // TearDown must not signal it.
  std::optional<int> wait_for_shell(std::chrono::milliseconds limit) {
    std::optional<int> status;
    wait_until([&] {
      int raw = 0;
      if (::waitpid(shell, &raw, WNOHANG) != shell) return false;
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      shell = -1;
      return true;
    }, limit);
    return status;
  }

  // The fake services running now (zombies, which have no executable left, do not count).
  std::vector<pid_t> services() const {
    std::vector<pid_t> out;
    for (const auto& entry : zuvi::framework::list_processes()) {
      if (!entry.exe_path.empty() && (entry.name == "zuvi-engine" || entry.name == "zuvi-daemon")) out.push_back(entry.pid);
    }
    return out;
  }

  fs::path log() const { return root / "shell.log"; }

  fs::path root;
  pid_t shell = -1;
};

// Each quitting signal (a service manager's SIGTERM, a terminal's Ctrl+C and hang-up) ends the
// shell through its exit path once.
class QuittingSignal : public ShellInNamespace, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

// Exit status 0 shows the signal was handled, as a shell ended by its default action would give
// 128 plus the number. The log is read after the wait for the shell, so its closing lines can be
// counted.
TEST_P(QuittingSignal, QuitsThroughTheExitPathOnce) {
  const auto [signal, name] = GetParam();
  launch();
  ASSERT_EQ(::kill(shell, signal), 0);
  ASSERT_EQ(::kill(shell, signal), 0);  // a second signal must not run the exit path again
  EXPECT_TRUE(wait_until([&] { return services().empty(); }, 5s)) << "services outlived the shell";
  EXPECT_EQ(wait_for_shell(30s), 0) << zuvi::test::read_file(log());
  const auto text = zuvi::test::read_file(log());
  EXPECT_EQ(count_of(text, std::string("[zuvi-desktop] ") + name + " received — quitting\n"), 1u) << text;
  EXPECT_EQ(count_of(text, "[zuvi-desktop] stopped zuvi-engine pid="), 1u) << text;
  EXPECT_EQ(count_of(text, "[zuvi-desktop] stopped zuvi-daemon pid="), 1u) << text;
}

// The test name is the signal's name without its first three letters: "SIGTERM" gives "TERM".
INSTANTIATE_TEST_SUITE_P(Signals, QuittingSignal,
                         ::testing::Values(std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
                                           std::pair{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.second).substr(3); });

// SIGKILL cannot be caught, so no exit path of the shell can stop the services here; they have to
// end without its help.
TEST_F(ShellInNamespace, ServicesDieWithAShellKilledOutright) {
  launch();
  ASSERT_EQ(::kill(shell, SIGKILL), 0);
  EXPECT_EQ(wait_for_shell(10s), 128 + SIGKILL);
  EXPECT_TRUE(wait_until([&] { return services().empty(); }, 5s)) << "services outlived the shell";
}

}  // namespace

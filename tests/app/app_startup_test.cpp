// The built zuvi-desktop under a real display: a first launch stays up with its whole start-up,
// a second launch with the quit switch hands it over, and both end with 0.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A private home with its own XDG folders, so nothing of the user's (or another run's) instance,
// settings or desktop entries is touched.
class PrivateHome {
public:
  PrivateHome() {
    std::string pattern = (fs::temp_directory_path() / "zuvi-app-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const char* sub : {"data", "config", "cache", "state", "runtime"}) fs::create_directories(root_ / sub);
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~PrivateHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Whether a running instance has made its socket under the private runtime folder.
  bool instance_listening() const {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root_ / "runtime", error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename() == "instance.sock") return true;
    }
    return false;
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (char** entry = ::environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (text.starts_with("HOME=") || text.starts_with("XDG_") || text.starts_with("ZUVI_")) continue;
      env.push_back(text);
    }
    env.push_back("HOME=" + root_.string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (root_ / "cache").string());
    env.push_back("XDG_STATE_HOME=" + (root_ / "state").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
    env.push_back("ZUVI_DESKTOP_ENV=stable");
    return env;
  }

private:
  fs::path root_;
};

pid_t launch(const PrivateHome& home, const std::vector<std::string>& extra_args) {
  std::vector<std::string> args{ZUVI_DESKTOP_PATH};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  const auto env = home.environment();
  std::vector<char*> argv, envp;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status once the process has ended within `limit`; nullopt while it still runs.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

// Ends a process the test left running, so a failure never leaves a window behind.
struct Reaper {
  pid_t pid;
  ~Reaper() {
    if (pid > 0 && !wait_for_exit(pid, 0ms)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

TEST(AppStartup, RunsUntilASecondLaunchAsksItToQuit) {
  PrivateHome home;
  const pid_t first = launch(home, {});
  ASSERT_GT(first, 0);
  Reaper reaper{first};

  const auto early = wait_for_exit(first, 2500ms);
  if (early) reaper.pid = -1;
  ASSERT_FALSE(early.has_value()) << "the first launch ended early with " << *early;
  // A second launch before the first listens would become the running instance itself.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!home.instance_listening() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(home.instance_listening()) << "the first launch never listened for later ones";

  const pid_t second = launch(home, {"--zuvi-desktop-quit"});
  ASSERT_GT(second, 0);
  Reaper second_reaper{second};
  const auto forwarded = wait_for_exit(second, 30s);
  ASSERT_TRUE(forwarded.has_value()) << "the second launch did not end";
  EXPECT_EQ(*forwarded, 0);

  const auto quit = wait_for_exit(first, 30s);
  ASSERT_TRUE(quit.has_value()) << "the running instance did not quit";
  EXPECT_EQ(*quit, 0);
  reaper.pid = -1;
  second_reaper.pid = -1;
}

}  // namespace

/*
 * Checks how launches that share one socket path settle on a single running process. The first
 * `acquire` yields an instance object, while a later launch, made by a real child process, passes
 * its arguments on and ends. The test's event loop has to turn while the child talks to it, so the
 * helper runs the loop in short slices as it waits. Folder permissions and the life of the socket
 * file are checked too.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "core/links/deep_links.h"
#include "framework/single_instance.h"
#include "platform/headless/headless_application.h"

namespace fw = zuvi::framework;
namespace fs = std::filesystem;

namespace {

// Clears leftovers but does not create the folder: the first test leaves that to `acquire`, the
// second makes it with permissions of its own choosing.
fs::path fresh_folder(const char* name) {
  const fs::path folder = fs::temp_directory_path() / ("zuvi-si-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(folder);
  return folder;
}

// Gives the child's exit code: 0 when it forwarded, 3 when it would have become the running
// instance, 127 when the program could not be started. A child that was killed or ran past two
// seconds gives -1.
int run_second_launch(const fs::path& socket, const std::vector<std::string>& args,
                      zuvi::platform::headless::HeadlessEventLoop& loop) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The program takes the socket path as its first argument and treats everything after it as
    // the launch's own arguments, starting with the executable name.
    std::vector<const char*> argv = {SECOND_LAUNCH_PATH, socket.c_str()};
    for (const auto& arg : args) argv.push_back(arg.c_str());
    // `execv` finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    ::execv(SECOND_LAUNCH_PATH, const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  // Keep the main thread turning while the second launch talks to us.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // With WNOHANG, `waitpid` returns 0 while the child runs and its pid once it has ended, so
  // `status` is filled in when the loop is left.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    loop.run_for(std::chrono::milliseconds(5));
  }
  // Handles what the child sent just before ending, which the last 5 ms slice may not have
  // reached.
  loop.run_until_idle();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SingleInstance, ASecondLaunchForwardsItsLinkOnceAndEndsWithZero) {
  const fs::path folder = fresh_folder("forward");
  const fs::path socket = folder / "com.tovu.desktop" / "instance.sock";
  zuvi::platform::headless::HeadlessApplication app;
  zuvi::core::PendingDeepLinks pending;
  std::vector<nlohmann::json> links;
  app.event_bus.listen("zuvi://desktop-deep-link", [&](const nlohmann::json& p) { links.push_back(p); });

  auto first = fw::SingleInstance::acquire(socket, {{"/opt/zuvi/zuvi-desktop"}, "/"}, app.event_loop,
                                           [&](fw::InstanceLaunch launch) {
                                             zuvi::core::on_second_instance(app, pending, launch.args);
                                           });
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<fw::SingleInstance>>(*first));
  struct stat info {};
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be access for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_second_launch(socket, {"/opt/zuvi/zuvi-desktop", "zuvi://open/1"}, app.event_loop), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  app.event_loop.run_until_idle();
  EXPECT_EQ(links, std::vector<nlohmann::json>{"zuvi://open/1"});

  // The quit switch travels the same way as a link, but `on_second_instance` answers it by ending
  // the loop.
  EXPECT_EQ(run_second_launch(socket, {"/opt/zuvi/zuvi-desktop", "--zuvi-desktop-quit"}, app.event_loop), 0);
  app.event_loop.run_until_idle();
  EXPECT_TRUE(app.event_loop.exited());

  // Switching the variant to `Forwarded` destroys the `unique_ptr` it held, and the instance with
  // it.
  first->emplace<fw::SingleInstance::Forwarded>();  // the running instance ends: socket removed
  EXPECT_FALSE(fs::exists(socket));
  fs::remove_all(folder);
}

TEST(SingleInstance, AStaleSocketIsReplacedAndALooseFolderTightened) {
  const fs::path folder = fresh_folder("stale");
  const fs::path socket = folder / "app" / "instance.sock";
  // Made ahead and then set to 0755, so `acquire` meets an existing folder and has to narrow its
  // mode to 0700.
  fs::create_directories(socket.parent_path());
  ::chmod(socket.parent_path().c_str(), 0755);
  {
    // A socket file nobody listens on, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // `bind` creates the socket file, and closing the descriptor does not remove it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  zuvi::platform::headless::HeadlessEventLoop loop;
  auto acquired = fw::SingleInstance::acquire(socket, {{"exe"}, "/"}, loop, [](fw::InstanceLaunch) {});
  ASSERT_TRUE(acquired) << acquired.error().message;
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<fw::SingleInstance>>(*acquired));
  struct stat info {};
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  acquired->emplace<fw::SingleInstance::Forwarded>();
  fs::remove_all(folder);
}

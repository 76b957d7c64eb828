#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "framework/event_loop.h"
#include "framework/result.h"

namespace zuvi::framework {

// What a later launch hands to the running instance.
struct InstanceLaunch {
  std::vector<std::string> args;  // the executable first
  std::string cwd;
};

// One running instance per user: the first launch listens on a Unix socket in a folder only the
// user can enter; later launches connect, forward their arguments and end.
//
// Wire format: a 4-byte big-endian length, then that many bytes of JSON {"args": [...],
// "cwd": "..."}; the running instance answers one byte once it has taken the launch. A peer whose
// uid differs from ours is refused; a stale socket left by a crashed instance is replaced.
class SingleInstance {
public:
  using Handler = std::function<void(InstanceLaunch launch)>;

  // The socket for `identifier`: "$XDG_RUNTIME_DIR/<identifier>/instance.sock", or
  // "/tmp/<identifier>-<uid>/instance.sock" when there is no runtime folder.
  static std::filesystem::path default_socket_path(std::string_view identifier);

  struct Forwarded {};
  // Becomes the running instance (handler called on the main thread through `loop`) or forwards
  // `self` to the one that runs. Fails when the folder is not the user's own or the socket cannot
  // be used.
  static Result<std::variant<std::unique_ptr<SingleInstance>, Forwarded>> acquire(
      const std::filesystem::path& socket_path, const InstanceLaunch& self, EventLoop& loop, Handler handler);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

private:
  SingleInstance(std::filesystem::path path, int listen_fd, EventLoop& loop, Handler handler);
  void serve();
  void take(int connection);

  std::filesystem::path path_;
  int listen_fd_;
  int wake_fds_[2] = {-1, -1};
  EventLoop& loop_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace zuvi::framework

/*
 * Lets the first launch on a socket path own it and has later launches hand over their arguments.
 * A launch enters through acquire, which first tries to connect and forward; only when nobody
 * answers does it bind the path and build the instance. From then on a thread runs serve, which
 * passes connections to take one at a time, and take posts the handler to the event loop. The
 * sender counts a launch as delivered only after the one-byte answer.
 */
#include "framework/single_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

namespace zuvi::framework {

namespace {

// Checked before the body is allocated, so a length field alone cannot demand gigabytes; exactly
// 1048576 bytes still pass.
constexpr std::uint32_t kMaxLaunchBytes = 1 << 20;
constexpr int kIoTimeoutMs = 2000;

std::string errno_text(const char* what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// False when the path does not fit sun_path together with its terminating NUL: Linux gives it 108
// bytes, so 107 is the longest path.
bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Bounds each single send or recv call, not the whole exchange: 2000 ms becomes 2 s and 0 µs,
// after which a call on a silent peer fails instead of blocking.
void set_timeouts(int fd) {
  timeval timeout{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a peer that has hung up into an error return; otherwise SIGPIPE would by
    // default end the process.
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, bytes, size, 0);
    // Zero means the peer closed before all bytes came, which counts as failure just like an error
    // or a timeout.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The folder must be ours and closed to everyone else.
Result<void> prepare_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(Error::io(errno_text("create socket folder")));
  struct stat info {};
  // lstat does not follow links, so a symbolic link under this name is refused even when it points
  // to a folder of the user.
  if (::lstat(folder.c_str(), &info) != 0) return fail(Error::io(errno_text("inspect socket folder")));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return fail(Error::denied(fmt::format("{} is not a folder of this user", folder.string())));
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return fail(Error::io(errno_text("restrict socket folder")));
  return {};
}

// Connects and forwards; false when nobody listens there.
Result<bool> forward(const std::filesystem::path& path, const InstanceLaunch& self) {
  sockaddr_un address;
  if (!fill_address(path, address)) return fail(Error::invalid("socket path too long"));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(Error::io(errno_text("socket")));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // close may overwrite errno, so the connect error is kept first.
    const int error = errno;
    ::close(fd);
    // ECONNREFUSED is a socket file without a listener, ENOENT no file at all; both let acquire
    // take over the path, while other errors end it.
    if (error == ECONNREFUSED || error == ENOENT) return false;
    errno = error;
    return fail(Error::io(errno_text("connect to the running instance")));
  }
  set_timeouts(fd);
  const std::string body = nlohmann::json{{"args", self.args}, {"cwd", self.cwd}}.dump();
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
  char ack = 0;
  // The peer closes without answering when it rejects a launch, for example one above
  // kMaxLaunchBytes, so read_all fails here.
  const bool ok = write_all(fd, &length, sizeof(length)) && write_all(fd, body.data(), body.size()) &&
                  read_all(fd, &ack, 1);
  ::close(fd);
  if (!ok) return fail(Error::io("the running instance did not take the launch"));
  return true;
}

}  // namespace

std::filesystem::path SingleInstance::default_socket_path(std::string_view identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    return std::filesystem::path(runtime) / std::string(identifier) / "instance.sock";
  // Without a runtime folder: one folder of our own directly in /tmp, so no folder above ours
  // can belong to anyone else.
  return std::filesystem::path("/tmp") / fmt::format("{}-{}", identifier, ::getuid()) / "instance.sock";
}

Result<std::variant<std::unique_ptr<SingleInstance>, SingleInstance::Forwarded>> SingleInstance::acquire(
    const std::filesystem::path& socket_path, const InstanceLaunch& self, EventLoop& loop, Handler handler) {
  // prepare_folder makes only the last folder. For /run/user/1000/app/instance.sock this step
  // provides /run/user/1000; its error can be ignored because the later mkdir then fails and
  // reports one.
  if (!socket_path.parent_path().parent_path().empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(socket_path.parent_path().parent_path(), ignored);
  }
  if (auto ready = prepare_folder(socket_path.parent_path()); !ready) return fail(ready.error());

  // The second round serves the launch that found the path free but lost the bind: it forwards to
  // the winner.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto forwarded = forward(socket_path, self);
    if (!forwarded) return fail(forwarded.error());
    if (*forwarded) return Forwarded{};

    ::unlink(socket_path.c_str());  // stale: nobody answers there
    sockaddr_un address;
    // The result needs no check: forward has already returned an error for a path that is too
    // long.
    fill_address(socket_path, address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(Error::io(errno_text("socket")));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 8) == 0)
      return std::unique_ptr<SingleInstance>(new SingleInstance(socket_path, fd, loop, std::move(handler)));
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE) {
      errno = error;
      return fail(Error::io(errno_text("listen for later launches")));
    }
    // Another first launch won the race: forward to it.
  }
  return fail(Error::io("could not become or reach the running instance"));
}

SingleInstance::SingleInstance(std::filesystem::path path, int listen_fd, EventLoop& loop, Handler handler)
    : path_(std::move(path)), listen_fd_(listen_fd), loop_(loop), handler_(std::move(handler)) {
  if (::pipe2(wake_fds_, O_CLOEXEC) != 0) wake_fds_[0] = wake_fds_[1] = -1;
  // Started last, since serve uses the descriptors and members set up before it.
  thread_ = std::thread([this] { serve(); });
}

SingleInstance::~SingleInstance() {
  if (wake_fds_[1] >= 0) (void)!::write(wake_fds_[1], "x", 1);
  // The join comes before the closes, so the thread never polls a closed descriptor.
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  for (int fd : wake_fds_) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(path_.c_str());
}

void SingleInstance::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    // Without a wake pipe only the first entry is polled, and the second keeps its initial revents
    // of 0.
    if (::poll(fds, wake_fds_[0] >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & POLLIN) {
      const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        take(connection);
        ::close(connection);
      }
    }
  }
}

void SingleInstance::take(int connection) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) return;
  set_timeouts(connection);
  std::uint32_t length = 0;
  if (!read_all(connection, &length, sizeof(length))) return;
  length = ntohl(length);
  if (length > kMaxLaunchBytes) return;
  std::string body(length, '\0');
  // A length of 0 passes this read, but the empty body does not parse to an object and is dropped
  // below.
  if (!read_all(connection, body.data(), body.size())) return;
  const auto message = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || !message.contains("args") || !message["args"].is_array()) return;
  InstanceLaunch launch;
  for (const auto& arg : message["args"]) {
    if (!arg.is_string()) return;
    launch.args.push_back(arg.get<std::string>());
  }
  if (auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) launch.cwd = cwd->get<std::string>();
  // The closure owns copies of the handler and the launch, so it does not refer back to this
  // object. The answer that follows means the launch is queued, not that the handler has run.
  loop_.post([handler = handler_, launch = std::move(launch)]() mutable { handler(std::move(launch)); });
  write_all(connection, "k", 1);
}

}  // namespace zuvi::framework

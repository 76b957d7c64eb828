#include "framework/process/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <thread>

namespace zuvi::framework {
namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// Shared by every route of the process; never destroyed, since the signal thread outlives main.
struct SignalRelay {
  std::mutex mutex;
  std::function<void(int)> route;
};

SignalRelay& relay() {
  static SignalRelay* shared = new SignalRelay();
  return *shared;
}

int g_pipe_write = -1;  // read by the handler, which may touch nothing else

void on_quit_signal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  (void)!::write(g_pipe_write, &number, 1);
  errno = saved;
}

void read_signals(int pipe_read) {
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = ::read(pipe_read, &number, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    std::lock_guard lock(relay().mutex);
    if (relay().route) relay().route(number);
  }
}

// The pipe and its reader, made once per process.
bool start_relay() {
  static const bool started = [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);  // a full pipe drops, never blocks
    g_pipe_write = fds[1];
    std::thread(read_signals, fds[0]).detach();
    return true;
  }();
  return started;
}

void set_handlers(void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

QuitSignalRoute::QuitSignalRoute(std::function<void(int signal)> on_signal) {
  if (!start_relay()) return;
  {
    std::lock_guard lock(relay().mutex);
    relay().route = std::move(on_signal);
  }
  set_handlers(on_quit_signal);
}

QuitSignalRoute::~QuitSignalRoute() {
  set_handlers(SIG_DFL);
  std::lock_guard lock(relay().mutex);
  relay().route = nullptr;
}

}  // namespace zuvi::framework

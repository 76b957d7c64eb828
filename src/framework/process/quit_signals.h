#pragma once

#include <functional>

namespace zuvi::framework {

// Turns SIGTERM, SIGINT and SIGHUP (a session logout, a service manager, `kill`, Ctrl-C, a
// closed terminal) into a call of the current route on an ordinary thread, where it can ask
// the event loop to exit like any other quit. The signal handler only writes to a pipe; a
// thread that lives as long as the process reads it.
//
// While a route is in place the signals no longer end the process by themselves. Dropping the
// route restores the default actions, so a signal after the shell's exit path ends it at once.
class QuitSignalRoute {
public:
  // `on_signal` gets the signal number; it runs on the signal thread, once per signal.
  explicit QuitSignalRoute(std::function<void(int signal)> on_signal);
  ~QuitSignalRoute();
  QuitSignalRoute(const QuitSignalRoute&) = delete;
  QuitSignalRoute& operator=(const QuitSignalRoute&) = delete;
};

}  // namespace zuvi::framework

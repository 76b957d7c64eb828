/*
 * Starts a connect that cannot block, then polls until the socket is ready or the time is up.
 */
#include "framework/tcp_connect.h"

#include <poll.h>

#include <cerrno>

namespace zuvi::framework {

UniqueFd connect_within(const sockaddr* address, socklen_t length, int timeout_ms) {
  UniqueFd fd(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return {};
  if (::connect(fd.get(), address, length) == 0) return fd;
  if (errno != EINPROGRESS) return {};
  pollfd wait{fd.get(), POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&wait, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return {};
  int error = 0;
  socklen_t size = sizeof error;
  // Writability only says the attempt is over; a refused connect also wakes the poll, and SO_ERROR
  // tells the two apart.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return {};
  return fd;
}

}  // namespace zuvi::framework

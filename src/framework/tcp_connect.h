#pragma once

#include <sys/socket.h>

#include "framework/process/unique_fd.h"

namespace zuvi::framework {

// Non-blocking TCP connect to `address`, waiting at most `timeout_ms` for it; the connected
// socket (still non-blocking) or an invalid one. Name resolution is the caller's.
UniqueFd connect_within(const sockaddr* address, socklen_t length, int timeout_ms);

}  // namespace zuvi::framework

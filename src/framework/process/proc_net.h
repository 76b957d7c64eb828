#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zuvi::framework {

// Socket inodes of TCP sockets listening on `port` (any address, IPv4 and IPv6), read from
// /proc/net/tcp and /proc/net/tcp6.
std::vector<std::uint64_t> listening_socket_inodes(std::uint16_t port);

// The same, from the text of one such table (exposed for tests).
std::vector<std::uint64_t> parse_listening_inodes(std::string_view table, std::uint16_t port);

// Processes holding any of `inodes` open, each once, in ascending pid order; `exclude` (the
// shell itself) is never listed. Processes whose descriptors cannot be read are missed.
std::vector<pid_t> pids_holding_sockets(const std::vector<std::uint64_t>& inodes, pid_t exclude);

}  // namespace zuvi::framework

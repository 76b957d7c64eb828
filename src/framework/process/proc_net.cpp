/*
 * Finds the processes that listen on a TCP port by joining two views of /proc on the socket inode.
 * `listening_socket_inodes` reads the IPv4 and IPv6 tables and has `parse_listening_inodes` pick
 * out the inodes for the port; `pids_holding_sockets` then looks for those inodes among the open
 * descriptors of other processes. The functions share no state, so sockets and processes may come
 * and go between the two steps.
 */
#include "framework/process/proc_net.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace zuvi::framework {

std::vector<std::uint64_t> parse_listening_inodes(std::string_view table, std::uint16_t port) {
  std::vector<std::uint64_t> out;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::istringstream columns(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // A row with fewer than these ten columns is skipped; whatever follows the inode is ignored.
    if (!(columns >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    if (state != "0A") continue;  // TCP_LISTEN
    const std::size_t colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    char* end = nullptr;
    // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 1F90, which
    // matches port 8080.
    const unsigned long local_port = std::strtoul(local.c_str() + colon + 1, &end, 16);
    if (*end != '\0' || local_port != port) continue;
    const unsigned long long number = std::strtoull(inode.c_str(), &end, 10);
    if (*end != '\0' || number == 0) continue;
    if (std::find(out.begin(), out.end(), number) == out.end()) out.push_back(number);
  }
  return out;
}

std::vector<std::uint64_t> listening_socket_inodes(std::uint16_t port) {
  std::vector<std::uint64_t> out;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file(path);
    if (!file) continue;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (auto inode : parse_listening_inodes(text, port)) {
      if (std::find(out.begin(), out.end(), inode) == out.end()) out.push_back(inode);
    }
  }
  return out;
}

std::vector<pid_t> pids_holding_sockets(const std::vector<std::uint64_t>& inodes, pid_t exclude) {
  std::vector<pid_t> out;
  if (inodes.empty()) return out;
  std::vector<std::string> wanted;
  // The link of a socket descriptor reads like "socket:[12345]", so the scan below can compare
  // whole strings.
  for (auto inode : inodes) wanted.push_back("socket:[" + std::to_string(inode) + "]");
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Names such as "self" stop `strtol` before their end, which leaves the numeric process
    // directories.
    if (*end != '\0' || pid <= 0 || pid == exclude) continue;
    const std::string fd_dir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = ::opendir(fd_dir.c_str());
    if (fds == nullptr) continue;
    bool holds = false;
    while (dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char target[128];
      const ssize_t got = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target - 1);
      if (got <= 0) continue;
      // `readlinkat` writes no terminator, hence the byte held back above. A target cut at 127
      // bytes cannot match by mistake, since a wanted string has at most 29.
      target[got] = '\0';
      if (std::find(wanted.begin(), wanted.end(), target) != wanted.end()) {
        holds = true;
        break;
      }
    }
    ::closedir(fds);
    if (holds) out.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zuvi::framework

#pragma once

// For tests of what the shell does when pages misbehave: a loopback page server that counts its
// page loads and can hold a request open forever, and killing this process's web processes.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/loopback_server.h"

namespace zuvi::test {

// Serves `html` for "/" (counted) and any other path, except "/hang", which is never answered
// (its page never finishes loading) until the server is destroyed.
class CountingPageServer {
public:
  explicit CountingPageServer(std::string html) : html_(std::move(html)) {}
  ~CountingPageServer() {
    server_.stop();
    for (const int held : held_) ::close(held);
  }
  std::string origin() const { return server_.origin(); }
  int loads(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = loads_.find(path);
    return it == loads_.end() ? 0 : it->second;
  }

private:
  void serve(int client) {
    const std::string request = read_request(client);
    std::string path = "/";
    if (const auto space = request.find(' '); space != std::string::npos) {
      path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    }
    {
      std::lock_guard lock(mutex_);
      ++loads_[path];
    }
    if (path == "/hang") {
      held_.push_back(client);  // never answered
      return;
    }
    const bool page = path == "/" || path.ends_with(".html") || path.find('.') == std::string::npos;
    answer_html(client, page ? html_ : std::string(), "Cache-Control: no-store\r\n");
  }
  std::string html_;
  mutable std::mutex mutex_;
  std::map<std::string, int> loads_;
  std::vector<int> held_;
  LoopbackServer server_{[this](int client) { serve(client); }};  // last: its thread uses the members above
};

// The WebKit web processes this process started (directly or through a sandbox launcher).
inline std::vector<pid_t> own_web_processes() {
  std::map<pid_t, pid_t> parent_of;
  std::map<pid_t, std::string> name_of;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      parent_of[pid] = parent;
      name_of[pid] = line.substr(open + 1, close - open - 1);
    }
    ::closedir(proc);
  }
  std::vector<pid_t> found;
  const pid_t self = ::getpid();
  for (const auto& [pid, name] : name_of) {
    if (!name.starts_with("WebKitWebProces")) continue;
    for (pid_t up = parent_of[pid]; up > 1; up = parent_of.contains(up) ? parent_of[up] : 0) {
      if (up == self) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// Kills every web process of this process as a crash would; answers how many.
inline int kill_web_processes() {
  int killed = 0;
  for (const pid_t pid : own_web_processes()) killed += ::kill(pid, SIGKILL) == 0 ? 1 : 0;
  return killed;
}

}  // namespace zuvi::test

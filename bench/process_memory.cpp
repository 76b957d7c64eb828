#include "process_memory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zuvi::bench {
namespace {

// The parent of `pid`, from the field after the command name in /proc/<pid>/stat (the name may
// hold spaces and parentheses, so the last ')' ends it).
pid_t parent_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text;
  std::getline(in, text);
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return -1;
  // ") S 1234 ..."
  return static_cast<pid_t>(std::strtol(text.c_str() + close + 4, nullptr, 10));
}

std::string name_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

void add_rollup(pid_t pid, RoleMemory& role) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string label;
  long kib = 0;
  bool counted = false;
  while (in >> label) {
    if (label == "Rss:" && in >> kib) role.rss_kib += kib, counted = true;
    else if (label == "Pss:" && in >> kib) role.pss_kib += kib;
    else in.ignore(1 << 12, '\n');
  }
  if (counted) ++role.processes;
}

}  // namespace

TreeMemory tree_memory(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    children.emplace(parent_of(name), static_cast<pid_t>(std::stol(name)));
  }
  TreeMemory memory;
  add_rollup(root, memory.shell);
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      const pid_t child = it->second;
      pending.push_back(child);
      // comm is cut to 15 characters: "WebKitWebProces", "WebKitNetworkPr".
      const auto name = name_of(child);
      if (name.starts_with("WebKitWebProc")) add_rollup(child, memory.web);
      else if (name.starts_with("WebKitNetwork")) add_rollup(child, memory.network);
    }
  }
  return memory;
}

}  // namespace zuvi::bench

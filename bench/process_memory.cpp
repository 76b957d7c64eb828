/*
 * Walks the process tree below a root through /proc, and either adds up memory per role or copies
 * the detailed maps of the web processes. Both entry points go through each_descendant, which
 * takes one snapshot of parent links and hands each process it finds to a callback that picks by
 * name prefix. The root itself is not visited, so tree_memory adds it separately as the shell.
 */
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
  // A process that has exited since the listing leaves the text empty, so there is no ')' and -1
  // files it under a parent that no real pid matches.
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
    // For "Rss: 1200 kB" the label matches and 1200 is added; the leftover "kB" is then read as a
    // label itself, and the last branch drops the rest of that line.
    if (label == "Rss:" && in >> kib) role.rss_kib += kib, counted = true;
    else if (label == "Pss:" && in >> kib) role.pss_kib += kib;
    else in.ignore(1 << 12, '\n');
  }
  // A process counts only once its Rss was read, so one that is gone or unreadable changes
  // nothing.
  if (counted) ++role.processes;
}

std::multimap<pid_t, pid_t> process_children() {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    children.emplace(parent_of(name), static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// Calls `visit(pid, name)` for every descendant of `root`.
template <typename Visit>
void each_descendant(pid_t root, Visit visit) {
  const auto children = process_children();
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      pending.push_back(it->second);
      visit(it->second, name_of(it->second));
    }
  }
}

// comm is cut to 15 characters: "WebKitWebProces", "WebKitNetworkPr".
bool is_web_process(const std::string& name) { return name.starts_with("WebKitWebProc"); }

}  // namespace

TreeMemory tree_memory(pid_t root) {
  TreeMemory memory;
  add_rollup(root, memory.shell);
  each_descendant(root, [&](pid_t child, const std::string& name) {
    if (is_web_process(name)) add_rollup(child, memory.web);
    else if (name.starts_with("WebKitNetwork")) add_rollup(child, memory.network);
  });
  return memory;
}

void save_web_smaps(pid_t root, const char* dir, const char* tag) {
  each_descendant(root, [&](pid_t child, const std::string& name) {
    if (!is_web_process(name)) return;
    std::ifstream in("/proc/" + std::to_string(child) + "/smaps");
    // The stream creates the file but not `dir`, which must already exist.
    std::ofstream out(std::filesystem::path(dir) / (std::string(tag) + "-web-" + std::to_string(child) + ".smaps"));
    out << in.rdbuf();
  });
}

}  // namespace zuvi::bench

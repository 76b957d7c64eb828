/*
 * Turns /proc entries into `ProcessInfo` records. `read_process` does the work for one pid;
 * `list_processes` calls it for the numeric entries of /proc, and `ancestors_of` calls it again
 * and again to climb from child to parent. Nothing is locked or cached: a record is put together
 * from several separate reads, so a process that ends midway may yield none.
 */
#include "framework/process/proc_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zuvi::framework {
namespace {

std::optional<pid_t> parse_pid(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::string read_link(const std::string& path) {
  std::string buffer(4096, '\0');
  const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
  // A link that cannot be read gives an empty string, which `read_process` takes as the sign to
  // fall back to the short name.
  if (got <= 0) return {};
  buffer.resize(static_cast<std::size_t>(got));
  return buffer;
}

}  // namespace

std::optional<ProcessInfo> read_process(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream stat_file(base + "/stat");
  std::string stat_text;
  if (!stat_file || !std::getline(stat_file, stat_text)) return std::nullopt;
  // The short name sits in parentheses and may itself contain spaces or parentheses.
  const std::size_t open = stat_text.find('(');
  // Searching from the end finds the closing parenthesis even when the name holds one: "7 (a) b) S
  // 1 7" gives the name "a) b" and leaves " S 1 7" to parse.
  const std::size_t close = stat_text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  const std::string comm = stat_text.substr(open + 1, close - open - 1);
  std::istringstream rest(stat_text.substr(close + 1));
  std::string state;
  long parent = 0;
  long group = 0;
  if (!(rest >> state >> parent >> group)) return std::nullopt;
  info.parent_pid = static_cast<pid_t>(parent);
  info.group_id = static_cast<pid_t>(group);
  // Field 22; fields 6 to 21 lie between it and the group just read.
  std::string skipped;
  for (int field = 6; field <= 21; ++field) {
    if (!(rest >> skipped)) return std::nullopt;
  }
  if (!(rest >> info.start_time)) return std::nullopt;
  struct stat owner{};
  if (::stat(base.c_str(), &owner) != 0) return std::nullopt;
  info.uid = owner.st_uid;
  info.exe_path = read_link(base + "/exe");
  if (!info.exe_path.empty()) {
    std::string path = info.exe_path;
    constexpr std::string_view deleted = " (deleted)";
    // The kernel adds this suffix once the executable has been unlinked. Only `name` loses it:
    // "/opt/tool (deleted)" gives the name "tool", while `exe_path` keeps the full text.
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    const std::size_t slash = path.rfind('/');
    info.name = slash == std::string::npos ? path : path.substr(slash + 1);
  } else {
    // Kernel threads have no executable and so end up here, as do processes whose link this user
    // may not read.
    info.name = comm;
  }
  return info;
}

std::vector<ProcessInfo> list_processes() {
  std::vector<ProcessInfo> out;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return out;
  while (dirent* entry = ::readdir(dir)) {
    if (auto pid = parse_pid(entry->d_name)) {
      if (auto info = read_process(*pid)) out.push_back(std::move(*info));
    }
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return out;
}

std::vector<pid_t> ancestors_of(pid_t pid) {
  std::vector<pid_t> out;
  // A parent of 0 ends the climb. The size limit bounds it even if processes end and pids are
  // reused between reads. The starting pid is listed before it is read, so it appears even when no
  // such process exists.
  while (pid > 0 && out.size() < 4096) {
    out.push_back(pid);
    if (pid == 1) break;
    auto info = read_process(pid);
    if (!info || info->parent_pid == pid) break;
    pid = info->parent_pid;
  }
  return out;
}

}  // namespace zuvi::framework

/*
 * Works out the paths a service start needs: its executable, its working folder, the daemon's
 * token file and the PATH for children. Host functions that are not set count as giving no value.
 * Missing folders come back as an error or an empty optional, so callers must check before use.
 */
#include "services/start_routines.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

// Sameness by component: doubled or trailing separators and "." make no difference.
bool same_path(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // An empty entry equals just another empty one; it never counts as the folder being added.
  if (a.empty() || b.empty()) return false;
  auto normal = [](std::string_view text) {
    // Normalising works on the text and does not look at the disk, so two links to one folder
    // still differ.
    auto path = std::filesystem::path(std::string(text)).lexically_normal();
    std::string out = path.string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
  };
  return normal(a) == normal(b);
}

}  // namespace

// With "/home/a/bin" and "/usr/bin:/home/a/bin/:/bin" the result is "/home/a/bin:/usr/bin:/bin":
// the middle entry is dropped because its trailing slash makes no difference.
std::string prepend_path_entry(const std::filesystem::path& dir, const std::optional<std::string>& current) {
  const std::string first = dir.string();
  if (first.find(':') != std::string::npos) return first;
  std::string out = first;
  if (current) {
    std::size_t start = 0;
    const std::string& list = *current;
    for (;;) {
      const std::size_t end = list.find(':', start);
      const std::string_view piece = std::string_view(list).substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!same_path(piece, first)) {
        out += ':';
        out += piece;
      }
      // The break comes after the piece is handled, so the last entry, which has no ':' behind it,
      // is kept too.
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return state::utf8_lossy(out);
}

std::optional<std::string> path_env_with_home_bin(const ServiceHost& host) {
  auto home = host.home_dir ? host.home_dir() : std::nullopt;
  if (!home) return std::nullopt;
  return prepend_path_entry(*home / "bin", host.env_raw ? host.env_raw("PATH") : std::nullopt);
}

framework::Result<std::filesystem::path> service_work_dir(const ServiceHost& host, std::string_view name) {
  if (!host.app_data_dir) return framework::fail(framework::Error::unavailable("unable to determine the application data folder"));
  auto dir = *host.app_data_dir / std::string(name);
  std::error_code error;
  // A folder that already exists is no error, so this can run on each start.
  std::filesystem::create_directories(dir, error);
  if (error) return framework::fail(framework::Error::io(fmt::format("{}: {}", dir.string(), error.message())));
  return dir;
}

std::optional<std::filesystem::path> daemon_local_token_path(const ServiceHost& host) {
  auto variable = host.env_text ? host.env_text("ZUVI_DAEMON_LOCAL_TOKEN_PATH") : std::nullopt;
  auto home = host.home_dir ? host.home_dir() : std::nullopt;
  auto cwd = host.working_dir ? host.working_dir() : std::nullopt;
  // The working folder is required first, even when the home default would be used.
  if (!cwd) return std::nullopt;
  if (variable) {
    const std::string_view trimmed = state::trim_setting_text(*variable);
    // Joining keeps an absolute setting as it is, since an absolute right side replaces the left.
    // In "/srv/app", the value "run/../token" becomes "/srv/app/token". A blank setting falls
    // through to the home default.
    if (!trimmed.empty()) return (*cwd / std::string(trimmed)).lexically_normal();
  }
  if (!home) return std::nullopt;
  return *home / "daemon-local-token";
}

framework::Result<std::filesystem::path> sidecar_path(const ServiceHost& host, std::string_view name) {
  if (!host.shell_dir) return framework::fail(framework::Error::unavailable("unable to determine the shell's folder"));
  auto path = *host.shell_dir / std::string(name);
  std::error_code error;
  // The error code overload does not throw; a path that cannot be examined is reported as not
  // found, like a missing one.
  if (!std::filesystem::is_regular_file(path, error)) {
    return framework::fail(framework::Error::not_found(fmt::format("sidecar {} not found at {}", name, path.string())));
  }
  return path;
}

}  // namespace zuvi::services

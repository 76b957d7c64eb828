/*
 * Links the installed tool into the user's bin folder and reports each outcome through the host's
 * console output. The folder is chosen and created first, then the old alias goes, then the
 * command link is compared with the installed path and swapped if it differs, and PATH is checked
 * last. Existing entries are touched only after is_our_link has accepted them.
 */
#include "services/user_bin_link.h"

#include <unistd.h>

#include <fmt/format.h>

#include "state/home_dir.h"

namespace zuvi::services {
namespace {

namespace fs = std::filesystem;

// Ours: a link into the tool folder in use, or to the tool in the default home layout
// (".tovu/bin") that an earlier home folder left behind.
bool is_our_link(const fs::path& link, const fs::path& installed) {
  std::error_code error;
  // symlink_status examines the link itself, so a dangling link still qualifies while a plain file
  // or a missing entry does not.
  if (!fs::is_symlink(fs::symlink_status(link, error))) return false;
  const fs::path target = fs::read_symlink(link, error);
  if (error) return false;
  if (target.parent_path() == installed.parent_path()) return true;
  const auto name = target.filename();
  // An old target such as /old/home/.tovu/bin/zuvi is accepted whatever folder holds .tovu.
  return (name == "zuvi" || name == "tovu") && target.parent_path().filename() == "bin" &&
         target.parent_path().parent_path().filename() == ".tovu";
}

// Creates the link beside its final name and renames it over, so the command never vanishes.
std::error_code replace_link(const fs::path& link, const fs::path& target) {
  // The same folder keeps the rename within one file system, and the process id keeps concurrent
  // runs apart: "zuvi" in process 41 gives ".zuvi.41.link".
  const fs::path temporary = link.parent_path() / fmt::format(".{}.{}.link", link.filename().string(), ::getpid());
  std::error_code error;
  // A leftover of that name would make create_symlink fail.
  fs::remove(temporary, error);
  fs::create_symlink(target, temporary, error);
  if (!error) fs::rename(temporary, link, error);
  if (error) {
    // Cleanup gets its own code so that the original failure is what the caller receives.
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return error;
}

bool on_path(const ServiceHost& host, const fs::path& folder) {
  const auto path = host.env_raw ? host.env_raw("PATH") : std::nullopt;
  if (!path) return false;
  // A shorter filtered list means that at least one entry named the folder.
  return state::filter_other_paths(*path, folder.string()).size() != state::split_path_list(*path).size();
}

}  // namespace

std::optional<fs::path> user_bin_dir(const ServiceHost& host) {
  // A relative value is passed over and HOME decides.
  if (auto xdg = host.env_text("XDG_BIN_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg);
  if (auto home = host.env_text("HOME"); home && !home->empty()) return fs::path(*home) / ".local" / "bin";
  return std::nullopt;
}

void link_cli_into_user_bin(ServiceHost& host, const fs::path& installed) {
  const auto folder = user_bin_dir(host);
  if (!folder) {
    host.err("[zuvi-desktop] no user bin folder (neither XDG_BIN_HOME nor HOME is set) — Zuvi CLI not linked\n");
    return;
  }
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) {
    host.err(fmt::format("[zuvi-desktop] user bin folder {} not creatable: {}\n", folder->string(), error.message()));
    return;
  }

  const fs::path retired = *folder / "tovu";
  if (is_our_link(retired, installed)) {
    if (fs::remove(retired, error) && !error) {
      host.out(fmt::format("[zuvi-desktop] retired legacy tovu CLI alias removed: {}\n", retired.string()));
    } else {
      host.err(fmt::format("[zuvi-desktop] retired legacy tovu CLI alias removal failed at {}: {}\n", retired.string(),
                           error.message()));
    }
  }

  const fs::path link = *folder / "zuvi";
  const auto status = fs::symlink_status(link, error);
  const bool current = fs::is_symlink(status) && fs::read_symlink(link, error) == installed;
  if (!current) {
    // The status is the link's own, so a foreign dangling link also counts as existing and is
    // kept.
    if (fs::exists(status) && !is_our_link(link, installed)) {
      host.err(fmt::format("[zuvi-desktop] {} exists and is not a Zuvi CLI link — left alone\n", link.string()));
      return;
    }
    if (auto replaced = replace_link(link, installed)) {
      host.err(fmt::format("[zuvi-desktop] Zuvi CLI link {} failed: {}\n", link.string(), replaced.message()));
      return;
    }
    host.out(fmt::format("[zuvi-desktop] Zuvi CLI linked: {} -> {}\n", link.string(), installed.string()));
  }
  if (!on_path(host, *folder)) {
    host.out(fmt::format("[zuvi-desktop] {} is not on PATH: add it to your shell's PATH to run zuvi from a terminal\n",
                         folder->string()));
  }
}

}  // namespace zuvi::services

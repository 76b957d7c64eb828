/*
 * Installs an update by unpacking it into a new version folder beside the running one and then
 * switching a symbolic link to it. detect_install_layout derives the folders from the path of the
 * executable, and SymlinkSwapInstaller::install unpacks, checks, flushes and switches, in that
 * order. A failure before the switch leaves the link as it was. prune_old_versions deletes version
 * folders other than the linked one and the newest of the rest.
 */
#include "update/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "framework/durable_file.h"
#include "framework/semver.h"

extern char** environ;

namespace zuvi::update {

using framework::SemVer;

namespace fs = std::filesystem;
using framework::Error;
using framework::fail;

namespace {

// Runs tar without a shell; its output is discarded, its exit status reported.
framework::Result<void> extract_archive(const fs::path& archive, const fs::path& into) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Named strings, because argv keeps pointers into them until tar is started.
  const std::string archive_text = archive.string();
  const std::string into_text = into.string();
  // Each path is an argument of its own, so spaces and quotes need no escaping. With
  // --no-same-owner the files belong to the user running the update, even when that is root.
  const char* argv[] = {"tar", "-xzf", archive_text.c_str(), "-C", into_text.c_str(), "--no-same-owner", nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "tar", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) return fail(Error::io(fmt::format("could not run tar: {}", std::strerror(spawned))));
  int status = 0;
  // A signal can interrupt the wait while tar is still running, so EINTR means wait again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(Error::io("could not wait for tar"));
  }
  // A tar killed by a signal has no exit status, so WIFEXITED is tested first.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fail(Error::io(fmt::format("the update archive could not be unpacked (tar status {})", status)));
  }
  return {};
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // equivalent follows symbolic links, so a link and the folder it points to count as the same. A
  // path that cannot be examined gives false.
  return fs::equivalent(a, b, error) && !error;
}

// Removes what a failed attempt left behind; failures here change nothing for the caller.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Whether the file starts with the gzip magic bytes.
bool looks_gzipped(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  // A file shorter than two bytes fails the read and counts as not gzipped.
  return in.read(magic, 2) && static_cast<unsigned char>(magic[0]) == 0x1f && static_cast<unsigned char>(magic[1]) == 0x8b;
}

}  // namespace

framework::Result<LinuxInstallLayout> detect_install_layout(const fs::path& executable) {
  LinuxInstallLayout layout;
  // For /opt/x/x-1.2.0/x the folder is /opt/x/x-1.2.0, the root is /opt/x and the executable name
  // is x.
  const auto folder = executable.parent_path();
  layout.root = folder.parent_path();
  layout.executable_name = executable.filename().string();
  std::error_code error;
  const auto link = layout.link();
  // symlink_status looks at the link itself, so a real folder in its place is refused. The link
  // must also lead to the folder this executable is in, or switching it would not change what
  // runs.
  if (!fs::is_symlink(fs::symlink_status(link, error)) || !same_folder(link, folder)) {
    return fail(Error::unavailable(fmt::format("{} is not an installation that can be updated in place", folder.string())));
  }
  return layout;
}

std::vector<std::string> prune_old_versions(const LinuxInstallLayout& layout) {
  std::error_code error;
  // install stores a bare folder name in the link, so the stored text can be compared with the
  // entry names below. If the link cannot be read, the current version is unknown and nothing is
  // removed.
  const auto current = fs::read_symlink(layout.link(), error);
  if (error) return {};
  std::vector<std::pair<SemVer, std::string>> others;
  for (const auto& entry : fs::directory_iterator(layout.root, error)) {
    const auto name = entry.path().filename().string();
    if (name == current.string() || !name.starts_with(layout.folder_prefix)) continue;
    if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
    if (auto version = SemVer::parse_release(name.substr(layout.folder_prefix.size()))) others.emplace_back(*version, name);
  }
  // Newest first, so the first entry is the one to keep. With 1.2.0 linked and 0.9.0, 1.0.0 and
  // 1.1.0 beside it, 1.1.0 stays and the other two go.
  std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (!others.empty()) others.erase(others.begin());  // the one to go back to
  std::vector<std::string> removed;
  for (const auto& [version, name] : others) {
    // A folder that cannot be removed is left out of the result and does not stop the rest.
    std::error_code failed;
    fs::remove_all(layout.root / name, failed);
    if (!failed) removed.push_back(name);
  }
  return removed;
}

framework::Result<void> SymlinkSwapInstaller::install(const state::UpdateRelease& release, const fs::path& package) {
  // The version names a folder, so it must be a plain version text (the feed is not signed).
  if (!SemVer::parse_release(release.version) || release.version.find('/') != std::string::npos) {
    return fail(Error::invalid(fmt::format("invalid release version: {}", release.version)));
  }
  if (!looks_gzipped(package)) {
    return fail(Error::invalid("unsupported update package: not a gzip-compressed tar archive"));
  }
  std::error_code error;
  if (!fs::is_directory(layout_.root, error)) {
    return fail(Error::not_found(fmt::format("installation folder {} not found", layout_.root.string())));
  }
  const auto folder_name = layout_.folder_prefix + release.version;
  const auto target = layout_.root / folder_name;
  // The target folder is deleted further down, so the version in use has to be refused here.
  if (fs::exists(fs::symlink_status(target, error)) && same_folder(layout_.link(), target)) {
    return fail(Error::invalid(fmt::format("version {} is already the installed one", release.version)));
  }

  // The process id keeps the working names of two running processes apart. Both names lie in the
  // root, next to their final places, so that a plain rename can move them.
  const auto tag = fmt::format("{}.{}", folder_name, ::getpid());
  const auto staging = layout_.root / ("." + tag + ".staging");
  const auto new_link = layout_.root / ("." + tag + ".link");
  auto cleanup = [&] {
    remove_quietly(staging);
    remove_quietly(new_link);
  };
  // An earlier run with the same process id may have left these names behind, and creating the
  // folder or the link over them would fail.
  cleanup();

  if (!fs::create_directory(staging, error)) {
    cleanup();
    return fail(Error::io(fmt::format("could not create {}: {}", staging.string(), error.message())));
  }
  if (auto extracted = extract_archive(package, staging); !extracted) {
    cleanup();
    return extracted;
  }
  // An archive without the executable would leave nothing to restart into.
  if (!fs::is_regular_file(fs::symlink_status(staging / layout_.executable_name, error))) {
    cleanup();
    return fail(Error::invalid(fmt::format("the update archive has no {}", layout_.executable_name)));
  }

  // The new tree must be on disk before `current` names it, or a power cut could leave the link
  // pointing at files that were never written.
  if (const int synced = framework::sync_tree(staging); synced != 0) {
    cleanup();
    return fail(Error::io(fmt::format("could not flush the new version to disk: {}", std::strerror(synced))));
  }
  remove_quietly(target);  // a leftover of an earlier attempt, never the folder in use
  // The rename makes the finished tree appear under its version name in one step.
  fs::rename(staging, target, error);
  if (error) {
    cleanup();
    return fail(Error::io(fmt::format("could not move the new version into place: {}", error.message())));
  }
  (void)framework::sync_folder(layout_.root);  // the folder's new name, before the link names it
  // The target is relative to the root, where the link lives. The link is made under a temporary
  // name because create_symlink cannot replace an existing one.
  fs::create_symlink(folder_name, new_link, error);
  if (!error) fs::rename(new_link, layout_.link(), error);  // rename(2) replaces the link atomically
  if (error) {
    cleanup();
    // The link still names the old version here, so the new folder is not in use and can go.
    remove_quietly(target);
    return fail(Error::io(fmt::format("could not switch to the new version: {}", error.message())));
  }
  // The switch has already happened at this point, so an error here leaves the new version linked
  // and nothing is undone.
  if (const int synced = framework::sync_folder(layout_.root); synced != 0) {
    return fail(Error::io(fmt::format("could not flush the switch to the new version: {}", std::strerror(synced))));
  }
  return {};
}

}  // namespace zuvi::update

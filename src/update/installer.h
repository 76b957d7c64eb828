#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/result.h"
#include "state/update_state.h"

namespace zuvi::update {

// Puts a verified update package in place. On success the caller restarts the application.
class UpdateInstaller {
public:
  virtual ~UpdateInstaller() = default;
  // `package` is the downloaded file; the installer reads it and leaves it in place.
  virtual framework::Result<void> install(const state::UpdateRelease& release, const std::filesystem::path& package) = 0;
};

// Where a Linux installation lives: versioned folders side by side in `root`, and the symlink
// `root/link_name` naming the one in use; the shell runs as `root/link_name/executable_name`.
struct LinuxInstallLayout {
  std::filesystem::path root;
  std::string link_name = "current";
  std::string executable_name = "zuvi-desktop";
  std::string folder_prefix = "zuvi-";

  std::filesystem::path link() const { return root / link_name; }
  std::filesystem::path relaunch_path() const { return link() / executable_name; }
};

// The layout of the running executable (its resolved path): an installation that can be
// updated in place when the folder above the executable's folder holds `link_name` pointing at
// that folder. An error otherwise (for example a build tree).
framework::Result<LinuxInstallLayout> detect_install_layout(const std::filesystem::path& executable);

// Removes the versions an installation no longer needs: every `zuvi-<version>` folder but the
// one `current` names and the newest other one (what a rollback would go back to). Anything
// else (an install under way, other names) is left alone. Answers the removed names; a folder
// that cannot be removed is skipped.
std::vector<std::string> prune_old_versions(const LinuxInstallLayout& layout);

// Unpacks the package (a gzip-compressed tar archive of the application folder) into a new
// versioned folder beside the current one, flushes that tree to disk, and swaps the symlink to
// it in one rename. The folder in use is never touched, so a failure (or a power cut) leaves
// the installation as it was.
class SymlinkSwapInstaller final : public UpdateInstaller {
public:
  explicit SymlinkSwapInstaller(LinuxInstallLayout layout) : layout_(std::move(layout)) {}
  framework::Result<void> install(const state::UpdateRelease& release, const std::filesystem::path& package) override;
  const LinuxInstallLayout& layout() const { return layout_; }

private:
  LinuxInstallLayout layout_;
};

}  // namespace zuvi::update

#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/task_runtime.h"

namespace zuvi::state {

// A release as the update endpoint described it: what the download fetches and checks and what
// the installer takes back.
struct UpdateRelease {
  std::string version;
  std::string current_version;       // the running version the release was compared with
  std::optional<std::string> notes;  // release notes
  std::optional<std::string> date;   // release date as published (RFC 3339)
  std::string target;                // the platform key looked up in the release metadata
  std::string download_url;
  std::string signature;             // minisign signature file (base64 of its text)
};

// A downloaded package on disk, removed when the last holder lets go of it.
class PackageFile {
public:
  PackageFile(std::filesystem::path path, std::uint64_t size) : path_(std::move(path)), size_(size) {}
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

private:
  std::filesystem::path path_;
  std::uint64_t size_;
};

// A completed, signature-checked download waiting to be installed (the kept download).
struct PendingUpdateInstall {
  UpdateRelease update;
  std::shared_ptr<const PackageFile> package;
  std::string version;  // copy of update.version, compared with a requested version
};

// Everything the update commands remember between calls (the update slot of the shared state).
struct DesktopUpdateState {
  std::string status;  // empty until the first operation, reported as "idle"
  std::optional<std::string> version;
  std::optional<std::string> message;
  std::optional<std::uint64_t> downloaded;
  std::optional<std::uint64_t> total;
  std::optional<PendingUpdateInstall> pending_install;
  // The update task started last; dropping the handle does not stop the task, abort does.
  std::optional<framework::AbortHandle> task;
  // Raised by every new operation, cancel and reset; a task writes only while it still equals
  // the value it started with.
  std::uint64_t generation = 0;
};

// The status snapshot the frontend receives.
struct DesktopUpdateStatus {
  std::string status;
  std::optional<std::string> version;
  std::optional<std::uint64_t> downloaded;
  std::optional<std::uint64_t> total;
  std::optional<std::string> message;
  bool pending = false;
};

// Copies of the slot's fields; an empty status reads "idle". Takes nothing from the slot.
DesktopUpdateStatus update_status_snapshot(const DesktopUpdateState& slot);

// Keys in this order: status, version, downloaded, total, message, pending.
nlohmann::ordered_json to_json(const DesktopUpdateStatus& status);

}  // namespace zuvi::state

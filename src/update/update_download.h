#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/task_runtime.h"
#include "update/update_context.h"

namespace zuvi::update {

// The `desktop_download_update` command: starts a download in the background and answers at
// once (null); a kept download of the same (or any, when `version` is none) version is only
// reported again.
CommandResult desktop_download_update(const UpdateContextPtr& context, std::optional<std::string> version);

// The download runner: looks up the newest release, downloads it with one status event per
// received chunk, verifies its signature and keeps it as "readyToInstall"; with
// `install_after_download` it goes straight on to the install flow. Writes only while its
// generation is current.
framework::Task<void> run_update_download(UpdateContextPtr context, std::uint64_t generation,
                                          bool install_after_download);

// Whether the profile in force allows updates; the error is the command's answer.
std::expected<void, std::string> updates_allowed(const UpdateContext& context);

}  // namespace zuvi::update

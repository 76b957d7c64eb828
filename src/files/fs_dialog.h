#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/file_transfer.h"
#include "framework/dialogs.h"
#include "framework/state_registry.h"
#include "framework/task_runtime.h"

namespace zuvi::files {

// The arguments of `desktop_fs_dialog` as the framework read them.
struct FsDialogArgs {
  std::string mode;  // "pick-file", "save-file" or "pick-folder", compared as passed
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<framework::FileDialogFilter> filters;
};

// The dialog facility from the application's shared state; throws (so a blocking job fails with
// the framework's text) when none was registered.
framework::DialogsHandle dialogs_from(const framework::StateRegistry& state);

// How the arguments configure the dialog; nothing for an unknown mode.
std::optional<framework::FileDialogRequest> fs_dialog_request(const FsDialogArgs& args);

// Shows the dialog and waits for it; the chosen path as text, nothing on cancel, or an error
// text. Runs on the blocking pool.
std::expected<std::optional<std::string>, std::string> fs_dialog_blocking(const framework::StateRegistry& state,
                                                                          const FsDialogArgs& args);

// The command. `state` must outlive the call (it is the application's shared state).
framework::Task<CommandAnswer> desktop_fs_dialog(framework::TaskRuntime& runtime,
                                                const framework::StateRegistry& state, FsDialogArgs args);

}  // namespace zuvi::files

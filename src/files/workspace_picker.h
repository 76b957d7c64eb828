#pragma once

#include <functional>
#include <optional>
#include <string>

#include "files/file_transfer.h"
#include "framework/clock.h"
#include "framework/state_registry.h"
#include "framework/task_runtime.h"

namespace zuvi::files {

inline constexpr const char* kWorkspacePickerTitle = "选择工作区文件夹";

// What the picker thread hands to the waiting task: a folder, no folder, or an error text.
struct FolderPickOutcome {
  enum class Kind { Folder, None, Error };
  Kind kind = Kind::None;
  std::string text;
};

// Hooks for tests: the clock that times the dialog and where the diagnostic line goes.
struct FolderPickerHooks {
  const framework::Clock* clock = nullptr;                     // default: the system clock
  std::function<void(const std::string& line)> diagnostic;  // default: standard error
};

// The body of the picker thread: shows the folder dialog (owned by the main window, starting
// in the trimmed `current` when it is not blank) and returns its outcome. When the dialog
// answers nothing in under 500 ms a diagnostic line is written, since a platform failure
// cannot be told from a cancel. Throws when the dialog facility is not registered.
FolderPickOutcome pick_workspace_folder_blocking(const framework::StateRegistry& state,
                                                 const std::optional<std::string>& current,
                                                 const FolderPickerHooks& hooks = {});

// The command: the dialog runs on a thread of its own, a blocking job waits for its single
// answer, and this task awaits the job. `state` must outlive the call.
framework::Task<CommandAnswer> desktop_pick_workspace_folder(framework::TaskRuntime& runtime,
                                                            const framework::StateRegistry& state,
                                                            std::optional<std::string> current,
                                                            FolderPickerHooks hooks = {});

}  // namespace zuvi::files

#pragma once

#include <optional>

#include "core/commands/command_table.h"
#include "files/diagnostics.h"
#include "files/prompt_configs.h"

namespace zuvi::files {

// What the files commands need besides each call's context.
struct FilesCommandOptions {
  // The application data folder of the prompt configurations (default: `default_app_data_dir`).
  AppDataDirResolver app_data_dir;
  // The supervision subsystem's service list and endpoint checks. Without both, the diagnostics
  // command keeps its "not available in this build" answer.
  DiagnosticsSources diagnostics;
};

// Installs the bodies of the file, dialog, clipboard-file, workspace-folder, prompt-configuration
// and diagnostics commands. The dialogs and the file clipboard are fetched from the call's shared
// state (`framework::DialogsHandle`, `framework::FileClipboardHandle`) when a call runs.
void register_files_commands(core::CommandTable& table, FilesCommandOptions options = {});

}  // namespace zuvi::files

/*
 * Installs the bodies of the file commands in the command table. An entry is a thin lambda that
 * moves the call into a coroutine; the coroutine reads its arguments by key, starts the function
 * that does the work and passes that function's answer back unchanged. Clipboard reading is the
 * exception, answered synchronously without a task. The prompt and diagnostics entries also share
 * one read-only copy of the options, which lives as long as a table entry or a running call still
 * holds it.
 */
#include "files/files_commands.h"

#include <memory>

#include "files/clipboard_files.h"
#include "files/file_transfer.h"
#include "files/fs_dialog.h"
#include "files/workspace_picker.h"

namespace zuvi::files {
namespace {

using core::CommandCall;
using framework::Task;

// Each body is a coroutine function taking the call by value. The inner task is named before it
// is awaited, so no temporary with a destructor sits inside a co_await expression.

Task<CommandAnswer> read_file_body(CommandCall call) {
  // `call` sits in the coroutine frame, so the context it carries stays alive until the awaited
  // task has finished. `tasks` is dereferenced unchecked and must be set.
  auto task = desktop_fs_read_file(*call.context.tasks, call.args.text("path"));
  co_return co_await std::move(task);
}

Task<CommandAnswer> write_file_body(CommandCall call) {
  auto task = desktop_fs_write_file(*call.context.tasks, call.args.text("path"), call.args.text("contentBase64"));
  co_return co_await std::move(task);
}

Task<CommandAnswer> copy_file_body(CommandCall call) {
  auto task = desktop_fs_copy_file(*call.context.tasks, call.args.text("src"), call.args.text("dest"));
  co_return co_await std::move(task);
}

Task<CommandAnswer> fs_dialog_body(CommandCall call) {
  // Absent filters become an empty list, while an absent title or default path stays absent, so
  // the request builder can tell it from given text.
  FsDialogArgs args{call.args.text("mode"), call.args.optional_text("title"), call.args.optional_text("defaultPath"),
                    call.args.filters("filters").value_or(std::vector<framework::FileDialogFilter>{})};
  auto task = desktop_fs_dialog(*call.context.tasks, *call.context.states, std::move(args));
  co_return co_await std::move(task);
}

Task<CommandAnswer> clipboard_write_body(CommandCall call) {
  auto task = desktop_clipboard_write_files(*call.context.tasks, *call.context.states, call.args.text_list("paths"));
  co_return co_await std::move(task);
}

Task<CommandAnswer> pick_folder_body(CommandCall call) {
  auto task = desktop_pick_workspace_folder(*call.context.tasks, *call.context.states, call.args.optional_text("current"));
  co_return co_await std::move(task);
}

// `options` is taken by value so that the coroutine frame holds its own reference. A capture
// belongs to the lambda object, not to the frame, and may be gone when the coroutine resumes.
Task<CommandAnswer> read_prompt_body(std::shared_ptr<const FilesCommandOptions> options, CommandCall call) {
  auto task = desktop_read_prompt_config(*call.context.tasks, options->app_data_dir, call.args.text("name"));
  co_return co_await std::move(task);
}

Task<CommandAnswer> write_prompt_body(std::shared_ptr<const FilesCommandOptions> options, CommandCall call) {
  auto task = desktop_write_prompt_config(*call.context.tasks, options->app_data_dir, call.args.text("name"),
                                          call.args.text("contents"));
  co_return co_await std::move(task);
}

Task<CommandAnswer> diagnostics_body(std::shared_ptr<const FilesCommandOptions> options, CommandCall call) {
  auto task = desktop_diagnostics(*call.context.tasks, call.context.runtime_state(), options->diagnostics);
  co_return co_await std::move(task);
}

}  // namespace

void register_files_commands(core::CommandTable& table, FilesCommandOptions options) {
  // The default must be filled in here, because the options become const on the next line.
  if (!options.app_data_dir) options.app_data_dir = default_app_data_dir;
  const auto shared = std::make_shared<const FilesCommandOptions>(std::move(options));

  table.set_async("desktop_fs_read_file", [](CommandCall call) { return read_file_body(std::move(call)); });
  table.set_async("desktop_fs_write_file", [](CommandCall call) { return write_file_body(std::move(call)); });
  table.set_async("desktop_fs_copy_file", [](CommandCall call) { return copy_file_body(std::move(call)); });
  table.set_async("desktop_fs_dialog", [](CommandCall call) { return fs_dialog_body(std::move(call)); });
  table.set_async("desktop_clipboard_write_files",
                  [](CommandCall call) { return clipboard_write_body(std::move(call)); });
  // The handler runs to completion inside the call, so it can borrow the call by const reference;
  // `context.app` must be set.
  table.set_sync("desktop_clipboard_file_paths",
                 [](const CommandCall& call) { return desktop_clipboard_file_paths(call.context.app->clipboard()); });
  table.set_async("desktop_pick_workspace_folder", [](CommandCall call) { return pick_folder_body(std::move(call)); });
  table.set_async("desktop_read_prompt_config",
                  [shared](CommandCall call) { return read_prompt_body(shared, std::move(call)); });
  table.set_async("desktop_write_prompt_config",
                  [shared](CommandCall call) { return write_prompt_body(shared, std::move(call)); });
  // Both sources are required. With only one of them set, nothing is installed and the table keeps
  // whatever entry it already has under this name.
  if (shared->diagnostics.service_status_list && shared->diagnostics.check_endpoints) {
    table.set_async("desktop_diagnostics", [shared](CommandCall call) { return diagnostics_body(shared, std::move(call)); });
  }
}

}  // namespace zuvi::files

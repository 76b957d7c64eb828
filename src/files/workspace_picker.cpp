/*
 * Lets the user pick a workspace folder and answers with its path, null when nothing was picked,
 * or an error. The dialog runs on a thread of its own, started for each call, and sends its
 * outcome through a promise. A job on the blocking pool waits on the matching future, so the
 * coroutine stays suspended meanwhile. If the picker thread ends without an outcome, the waiting
 * job sees a broken promise and reports an error instead of hanging.
 */
#include "files/workspace_picker.h"

#include <cstdio>
#include <future>
#include <thread>

#include "files/file_url.h"
#include "files/fs_dialog.h"
#include "files/report_text.h"

namespace zuvi::files {
namespace {

void write_to_stderr(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Runs on the picker thread; the promise is its sending end. Leaving without a value (the
// facility missing) closes the channel, which the waiting job reports.
void picker_thread_body(const framework::StateRegistry* state, std::optional<std::string> current,
                        FolderPickerHooks hooks, std::promise<FolderPickOutcome> sender) {
  FolderPickOutcome outcome;
  // An exception leaving a thread function would terminate the process, so it is logged here.
  // Returning then destroys the unfulfilled promise, which wakes the waiter.
  try {
    outcome = pick_workspace_folder_blocking(*state, current, hooks);
  } catch (const std::exception& error) {
    write_to_stderr(std::string("[desktop_pick_workspace_folder] picker thread failed: ") + error.what() + "\n");
    return;
  }
  sender.set_value(std::move(outcome));
}

// `get` throws `future_error` when the promise was destroyed without a value; that becomes an
// ordinary error outcome.
FolderPickOutcome wait_for_folder_pick(std::future<FolderPickOutcome> receiver) {
  try {
    return receiver.get();
  } catch (const std::future_error&) {
    return {FolderPickOutcome::Kind::Error, "folder picker thread failed: receiving on a closed channel"};
  }
}

}  // namespace

FolderPickOutcome pick_workspace_folder_blocking(const framework::StateRegistry& state,
                                                 const std::optional<std::string>& current,
                                                 const FolderPickerHooks& hooks) {
  const framework::Clock& clock = hooks.clock ? *hooks.clock : framework::SystemClock::instance();
  // Timing starts before the facility is fetched, so the elapsed time covers the lookup as well as
  // the dialog.
  const auto started = clock.steady_now();
  const framework::DialogsHandle dialogs = dialogs_from(state);

  framework::FileDialogRequest request;
  request.kind = framework::FileDialogKind::PickFolder;
  request.title = kWorkspacePickerTitle;
  if (current) {
    if (std::string start = trim_unicode_whitespace(*current); !start.empty()) request.start_folder = std::move(start);
  }
  request.parent_window = "main";
  const auto picked = dialogs->pick_blocking(request);

  if (!picked) {
    const auto elapsed = clock.steady_now() - started;
    // An empty result in under 500 ms is quicker than a user would normally cancel, so it is
    // logged. The answer is the same either way: 499 ms logs a line, 500 ms does not, and both
    // return `None`.
    if (elapsed < std::chrono::milliseconds(500)) {
      const std::string line =
          "[desktop_pick_workspace_folder] Dialogs::pick_blocking(PickFolder) 瞬时返回 None（" +
          format_elapsed(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)) +
          "）——Dialogs 将 Win32 错误压平为 None，与用户取消不可分；疑似 COM 单元/父窗句柄问题\n";
      (hooks.diagnostic ? hooks.diagnostic : write_to_stderr)(line);
    }
    return {FolderPickOutcome::Kind::None, {}};
  }
  auto text = picked_item_text(*picked);
  if (!text) {
    return {FolderPickOutcome::Kind::Error, std::string("selected folder is not a local path: ") + kNotALocalPath};
  }
  return {FolderPickOutcome::Kind::Folder, std::move(*text)};
}

framework::Task<CommandAnswer> desktop_pick_workspace_folder(framework::TaskRuntime& runtime,
                                                            const framework::StateRegistry& state,
                                                            std::optional<std::string> current,
                                                            FolderPickerHooks hooks) {
  std::promise<FolderPickOutcome> sender;
  // A future can't be copied, so the shared pointer keeps the job lambda copyable. It also lets
  // the lambda's const call operator move the future out, which works for a single run.
  auto receiver = std::make_shared<std::future<FolderPickOutcome>>(sender.get_future());
  try {
    // The thread is detached and nothing joins it, so `state` must outlive the thread itself, not
    // just this coroutine. It is passed as a pointer because `std::thread` copies its arguments.
    std::thread(picker_thread_body, &state, std::move(current), std::move(hooks), std::move(sender)).detach();
  } catch (const std::system_error&) {
    co_return std::unexpected(std::string("failed to spawn thread"));
  }
  // Named before the co_await: see the note in file_transfer.cpp.
  auto job = [receiver] { return wait_for_folder_pick(std::move(*receiver)); };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  if (!outcome) co_return std::unexpected("folder picker failed: " + outcome.error());
  switch (outcome->kind) {
    case FolderPickOutcome::Kind::Folder: co_return nlohmann::ordered_json(outcome->text);
    case FolderPickOutcome::Kind::None: co_return nlohmann::ordered_json(nullptr);
    // Leaves the switch so that the final return sends the outcome's text as the error.
    case FolderPickOutcome::Kind::Error: break;
  }
  co_return std::unexpected(std::move(outcome->text));
}

}  // namespace zuvi::files

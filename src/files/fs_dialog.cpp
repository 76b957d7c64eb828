/*
 * Shows a file or folder dialog for a frontend command and returns the chosen path as JSON text,
 * or null on cancel. The command moves its arguments into a job for the blocking pool, since the
 * dialog call waits for the user. The job fetches the dialog facility from shared state, turns the
 * arguments into a request, waits for the pick and converts it to a local path.
 */
#include "files/fs_dialog.h"

#include <stdexcept>

#include "files/file_url.h"
#include "files/local_path.h"
#include "files/report_text.h"

namespace zuvi::files {
namespace {

// Text made only of white space counts as absent; other text is returned trimmed, so "  /tmp "
// gives "/tmp".
std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trim_unicode_whitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

framework::DialogsHandle dialogs_from(const framework::StateRegistry& state) {
  // Fetching an unregistered facility would end the process; inside a job it is the job's failure.
  framework::DialogsHandle handle;
  if (state.has<framework::DialogsHandle>()) handle = state.state<framework::DialogsHandle>();
  // This catches both a handle that was never registered and one that was registered empty.
  if (!handle) {
    throw std::logic_error("state() called before manage() for " +
                           framework::demangle(typeid(framework::DialogsHandle).name()));
  }
  return handle;
}

std::optional<framework::FileDialogRequest> fs_dialog_request(const FsDialogArgs& args) {
  framework::FileDialogRequest request;
  if (args.mode == "pick-file") {
    request.kind = framework::FileDialogKind::PickFile;
  } else if (args.mode == "save-file") {
    request.kind = framework::FileDialogKind::SaveFile;
  } else if (args.mode == "pick-folder") {
    request.kind = framework::FileDialogKind::PickFolder;
  } else {
    return std::nullopt;
  }
  request.title = non_blank(args.title);
  if (const auto start = non_blank(args.default_path)) {
    if (request.kind == framework::FileDialogKind::SaveFile) {
      // A save path is split: its folder is where the dialog starts, its last part the name.
      const PathParts parts = split_path(*start);
      // "/out/report.pdf" starts in "/out" with the name "report.pdf". A bare "report.pdf" has an
      // empty parent, so no start folder is set.
      if (parts.parent && !parts.parent->empty()) request.start_folder = *parts.parent;
      if (parts.name) request.file_name = utf8_lossy(*parts.name);
    } else {
      request.start_folder = *start;
    }
  }
  request.filters = args.filters;
  request.parent_window = "main";
  return request;
}

std::expected<std::optional<std::string>, std::string> fs_dialog_blocking(const framework::StateRegistry& state,
                                                                          const FsDialogArgs& args) {
  // The facility is looked up before the mode is checked, so a missing facility is reported even
  // for an unknown mode.
  const framework::DialogsHandle dialogs = dialogs_from(state);
  const auto request = fs_dialog_request(args);
  if (!request) return std::unexpected("unknown fs dialog mode: " + args.mode);
  const auto picked = dialogs->pick_blocking(*request);
  if (!picked) return std::optional<std::string>();
  auto text = picked_item_text(*picked);
  if (!text) return std::unexpected(std::string("selected target is not a local path: ") + kNotALocalPath);
  return text;
}

framework::Task<CommandAnswer> desktop_fs_dialog(framework::TaskRuntime& runtime,
                                                const framework::StateRegistry& state, FsDialogArgs args) {
  // Named before the co_await: see the note in file_transfer.cpp.
  auto job = [&state, args = std::move(args)] { return fs_dialog_blocking(state, args); };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  // Results are nested: the outer error means the job itself failed, the inner one is the dialog's
  // own error text, and an empty optional inside is a cancel.
  if (!outcome) co_return std::unexpected("fs dialog failed: " + outcome.error());
  if (!*outcome) co_return std::unexpected(std::move(outcome->error()));
  co_return **outcome ? nlohmann::ordered_json(***outcome) : nlohmann::ordered_json(nullptr);
}

}  // namespace zuvi::files

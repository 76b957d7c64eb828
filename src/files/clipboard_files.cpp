/*
 * Answers which regular files the system clipboard holds, and puts files on it. Reading is
 * lenient: an unreadable clipboard or an unusable entry shortens the list instead of failing the
 * call. Writing is strict until each path has been resolved, and the clipboard is set in one call
 * at the very end, so an earlier failure leaves it as it was. The command runs the write,
 * including the lookup of the clipboard facility, as one blocking job.
 */
#include "files/clipboard_files.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>

#include "files/local_path.h"

namespace zuvi::files {
namespace {

// A facility that was not registered and one registered as an empty handle end in the same
// exception, so callers may dereference the result without a test.
framework::FileClipboardHandle clipboard_from(const framework::StateRegistry& state) {
  framework::FileClipboardHandle handle;
  if (state.has<framework::FileClipboardHandle>()) handle = state.state<framework::FileClipboardHandle>();
  if (!handle) {
    throw std::logic_error("state() called before manage() for " +
                           framework::demangle(typeid(framework::FileClipboardHandle).name()));
  }
  return handle;
}

// Nothing on any realpath failure, such as a file that no longer exists; the caller drops the path
// then.
std::optional<std::string> final_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

nlohmann::ordered_json file_entries_json(const std::vector<ClipboardFileEntry>& entries) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    nlohmann::ordered_json item;
    item["path"] = entry.path;
    item["name"] = entry.name;
    item["size"] = entry.size;
    list.push_back(std::move(item));
  }
  return list;
}

nlohmann::ordered_json desktop_clipboard_file_paths(framework::Clipboard& clipboard) {
  auto paths = clipboard.read_files();
  if (!paths) {
    // The page gets the same empty list as for a clipboard without files; only this log line tells
    // the two apart.
    std::fprintf(stderr, "[desktop_clipboard_file_paths] clipboard unreadable: %s\n", paths.error().message.c_str());
    return file_entries_json({});
  }
  std::vector<ClipboardFileEntry> entries;
  for (const auto& path : *paths) {
    // Folders and files gone since the copy cannot be paired with pasted files.
    std::error_code error;
    // The error_code overloads keep one bad entry from throwing and losing the whole list.
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) continue;
    const auto size = std::filesystem::file_size(path, error);
    // The file can vanish between the two calls, so a failed size query skips the entry too.
    if (error) continue;
    entries.push_back({path, std::filesystem::path(path).filename().string(), size});
  }
  return file_entries_json(entries);
}

std::expected<void, std::string> write_clipboard_files_blocking(framework::FileClipboard& clipboard,
                                                                const std::vector<std::string>& paths,
                                                                const std::optional<std::string>& home) {
  if (paths.empty()) return std::unexpected(std::string("没有要复制的文件"));
  std::vector<std::string> resolved;
  resolved.reserve(paths.size());
  // All paths are resolved before the clipboard is touched, so one bad path in a selection refuses
  // the whole selection.
  for (const auto& path : paths) {
    auto file = resolve_local_file(path, home);
    if (!file) return std::unexpected(std::move(file.error()));
    resolved.push_back(std::move(*file));
  }
  // The clipboard carries final paths (links resolved); one that vanished meanwhile is left out.
  std::vector<std::string> finals;
  for (const auto& path : resolved) {
    if (auto final = final_path(path)) finals.push_back(std::move(*final));
  }
  // Reached when each file vanished after it was resolved; without this test the clipboard would
  // be set to an empty list.
  if (finals.empty()) return std::unexpected(std::string("写入剪贴板失败: ") + framework::kClipboardConversionText);
  if (auto set = clipboard.set_files(finals); !set) return std::unexpected("写入剪贴板失败: " + set.error().message);
  return {};
}

framework::Task<CommandAnswer> desktop_clipboard_write_files(framework::TaskRuntime& runtime,
                                                            const framework::StateRegistry& state,
                                                            std::vector<std::string> paths) {
  // Named before the co_await: see the note in file_transfer.cpp.
  auto job = [&state, paths = std::move(paths)] {
    // `state` is captured by reference and read on the pool, which is why it has to outlive the
    // call.
    const auto clipboard = clipboard_from(state);
    return write_clipboard_files_blocking(*clipboard, paths, profile_home());
  };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  if (!outcome) co_return std::unexpected("clipboard write failed: " + outcome.error());
  // The outer result tells whether the job ran, the inner one whether the write worked; only the
  // outer failure gets the prefix.
  if (!*outcome) co_return std::unexpected(std::move(outcome->error()));
  co_return nlohmann::ordered_json(nullptr);
}

}  // namespace zuvi::files

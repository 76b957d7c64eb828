#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "files/file_transfer.h"
#include "framework/file_clipboard.h"
#include "framework/state_registry.h"
#include "framework/system_services.h"
#include "framework/task_runtime.h"

namespace zuvi::files {

// One file of the answer to the page's question for the files on the clipboard.
struct ClipboardFileEntry {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
};

// The entries as a JSON array of {"path", "name", "size"} objects, keys in that order.
nlohmann::ordered_json file_entries_json(const std::vector<ClipboardFileEntry>& entries);

// The answer of `desktop_clipboard_file_paths`: the files on the system clipboard (as a file
// manager's copy leaves them there) that are regular files now, links followed, each with its
// name and size, in the clipboard's order; the empty list when it holds none or cannot be read.
// Main thread only, like the clipboard.
nlohmann::ordered_json desktop_clipboard_file_paths(framework::Clipboard& clipboard);

// Puts the files on the clipboard: every path is resolved like a copy source ("~" expanded,
// absolute, an existing file) and the first that fails ends the call with its text, the
// clipboard untouched; then each path is replaced by its final path (links resolved).
std::expected<void, std::string> write_clipboard_files_blocking(framework::FileClipboard& clipboard,
                                                                const std::vector<std::string>& paths,
                                                                const std::optional<std::string>& home);

// The command; the clipboard facility comes from `state`, which must outlive the call.
framework::Task<CommandAnswer> desktop_clipboard_write_files(framework::TaskRuntime& runtime,
                                                            const framework::StateRegistry& state,
                                                            std::vector<std::string> paths);

}  // namespace zuvi::files

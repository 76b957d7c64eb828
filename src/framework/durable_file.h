#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuvi::framework {

// The one way the application writes a file it keeps: every stored file goes through
// `replace_file`, so a crash or a power cut at any moment leaves the whole old or the whole new
// content, never a mix or an empty file.

// Reads at most `limit` + 1 bytes of the file at `path` (so a caller can tell "more than the
// limit" without trusting the size the file system reported, which a growing file or a
// special file makes wrong). Errors are errno values.
std::expected<std::string, int> read_at_most(const std::string& path, std::uint64_t limit);

// Writes the content of a file being replaced into `fd`; answers the bytes written or errno.
using ContentWriter = std::function<std::expected<std::uint64_t, int>(int fd)>;

struct ReplaceOptions {
  // Mode of the new file. Unset: keep the mode of the file being replaced, or the default mode
  // of a new file (0666 less the umask) when there is none.
  std::optional<mode_t> mode;
  // For a user's own files only: when the folder does not let us create the temporary file
  // (but the target may still be writable), write the target in place instead of failing.
  // Such a write is not atomic; a failure part way reports `in_place`.
  bool in_place_fallback = false;
};

// Why a replace failed: the errno value, whether the content was already complete in the
// temporary file (only the final rename failed), and whether the target was being written in
// place (the fallback), so it may now hold part of the new content.
struct ReplaceFailure {
  int error = 0;
  bool at_rename = false;
  bool in_place = false;
};

// Replaces the file at `path` as one step: the content goes to a temporary file in the same
// folder, is flushed to disk, is renamed over the target, and the folder is flushed too, so the
// rename itself survives a power cut. Readers see either the old or the new file and a failure
// half way leaves the old file intact. A symbolic link is followed so the file it points to is
// replaced, as an in-place write would. The temporary file is removed on failure.
// The temporary file has no name while its content is written (O_TMPFILE), so a process killed
// meanwhile leaves nothing behind; it is named ".<name>.<pid>-<n>-<8 hex digits>.tmp" only for
// the moment before the rename, or for the whole write where the file system has no unnamed
// files. Each replace first removes such files in its folder whose process is gone (regular
// files of our user only); no other file is ever touched.
std::expected<std::uint64_t, ReplaceFailure> replace_file(const std::string& path, const ContentWriter& write,
                                                          const ReplaceOptions& options = {});

// `replace_file` with bytes held in memory.
std::expected<std::uint64_t, ReplaceFailure> replace_file_with(const std::string& path, std::string_view bytes,
                                                               const ReplaceOptions& options = {});

// `replace_file` with the content of the file at `source`.
std::expected<std::uint64_t, ReplaceFailure> replace_file_from(const std::string& path, const std::string& source,
                                                               const ReplaceOptions& options = {});

// Tests only: behave as on a file system without unnamed temporary files, so that the named
// temporary files and their clean-up run on any machine. Process-wide.
void set_unnamed_temporaries_for_testing(bool enabled);

// Writes all of `bytes` to `fd`; errno on failure.
std::expected<std::uint64_t, int> write_all(int fd, std::string_view bytes);

// Copies what is left of `source` into `target` (kernel copy where the file systems allow it);
// the bytes copied or errno.
std::expected<std::uint64_t, int> copy_stream(int source, int target);

// Flushes a folder's entries (names created, renamed or removed in it) to disk; 0 or errno.
int sync_folder(const std::filesystem::path& folder);

// Flushes every file and folder under `root`, and `root` itself, to disk: a tree unpacked by
// another program is then durable before it is switched into use. 0 or the first errno.
int sync_tree(const std::filesystem::path& root);

}  // namespace zuvi::framework

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuvi::files {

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
  // When the folder does not let us create the temporary file (but the target may still be
  // writable), write the target in place instead of failing.
  bool in_place_fallback = false;
};

// Why a replace failed: the errno value and whether the content was already complete in the
// temporary file (only the final rename failed).
struct ReplaceFailure {
  int error = 0;
  bool at_rename = false;
};

// Replaces the file at `path` as one step: the content goes to a uniquely named temporary file
// in the same folder, is flushed to disk, and is then renamed over the target, so readers see
// either the old or the new file and a failure half way leaves the old file intact. A symbolic
// link is followed so the file it points to is replaced, as an in-place write would. The
// temporary file is removed on failure.
std::expected<std::uint64_t, ReplaceFailure> replace_file(const std::string& path, const ContentWriter& write,
                                               const ReplaceOptions& options = {});

// `replace_file` with bytes held in memory.
std::expected<std::uint64_t, ReplaceFailure> replace_file_with(const std::string& path, std::string_view bytes,
                                                    const ReplaceOptions& options = {});

// Writes all of `bytes` to `fd`; errno on failure.
std::expected<std::uint64_t, int> write_all(int fd, std::string_view bytes);

}  // namespace zuvi::files

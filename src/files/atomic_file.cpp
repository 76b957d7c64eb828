/*
 * Reads files up to a limit and replaces files so that other readers see the old content or the
 * new, not a mixture. replace_file writes to a temporary file beside the target, sets its mode,
 * syncs and closes it, then renames it over the target; a failure on the way unlinks the temporary
 * file. The caller's writer produces the content through the descriptor it gets. With
 * in_place_fallback the target may instead be overwritten directly, which lacks that guarantee.
 */
#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "files/local_path.h"

namespace zuvi::files {
namespace {

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports a failure of the close itself (delayed write errors show up here).
  int close() {
    const int result = ::close(fd_);
    // Cleared even when close fails, or the destructor would close the number again after it may
    // have been reused.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

private:
  int fd_;
};

// The file a write to `path` lands on: the target of a symbolic link, else `path` itself.
std::string write_target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

// The temporary file sits in the target's own folder, because rename cannot cross filesystems.
// Process id, counter and random number keep concurrent writers apart: "/a/b.json" gives a name
// like "/a/.b.json.4242-0-1a2b3c4d.tmp".
std::string temporary_name_for(const std::string& target) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const PathParts parts = split_path(target);
  const std::string folder = parts.parent && !parts.parent->empty() ? *parts.parent : ".";
  const std::string name = parts.name.value_or("file");
  return fmt::format("{}{}.{}.{}-{}-{:08x}.tmp", folder, folder.back() == '/' ? "" : "/", name, ::getpid(),
                     counter.fetch_add(1), static_cast<std::uint32_t>(random()));
}

std::expected<std::uint64_t, int> write_in_place(const std::string& target, const ContentWriter& write) {
  // O_TRUNC drops the old content at once, so a writer that fails later leaves the target empty or
  // partial.
  FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return std::unexpected(errno);
  auto written = write(fd.get());
  if (!written) return written;
  if (const int error = fd.close(); error != 0) return std::unexpected(error);
  return written;
}

}  // namespace

// Reads up to one byte past the limit so the caller can tell a file that is too long: with limit
// 10, a 25-byte file gives 11 bytes and a 10-byte file gives 10.
std::expected<std::string, int> read_at_most(const std::string& path, std::uint64_t limit) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  std::string bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size, limit + 1)));
  }
  char buffer[64 * 1024];
  while (bytes.size() <= limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit + 1 - bytes.size()));
    const ssize_t got = ::read(fd.get(), buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::expected<std::uint64_t, int> write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  // The system call may accept only part of the bytes, so the rest is offered again from where it
  // stopped.
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    done += static_cast<std::size_t>(wrote);
  }
  return done;
}

std::expected<std::uint64_t, ReplaceFailure> replace_file(const std::string& path, const ContentWriter& write,
                                                          const ReplaceOptions& options) {
  using Failed = std::unexpected<ReplaceFailure>;
  const std::string target = write_target(path);
  std::optional<mode_t> mode = options.mode;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return Failed(ReplaceFailure{EISDIR});
  // Without a requested mode the replacement takes over the permission bits of the old file, since
  // the rename brings in a new inode.
  if (!mode && exists) mode = existing.st_mode & 07777;

  std::string temporary;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 8 && raw_fd < 0; ++attempt) {
    temporary = temporary_name_for(target);
    // 0666 less the umask is what a newly created target would get.
    raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name collision is worth another try under a new name.
    if (raw_fd < 0 && errno != EEXIST) break;
  }
  if (raw_fd < 0) {
    const int error = errno;
    // A folder may refuse new files while the existing file itself can still be written.
    if (options.in_place_fallback && exists && (error == EACCES || error == EPERM)) {
      auto written = write_in_place(target, write);
      if (!written) return Failed(ReplaceFailure{written.error()});
      return *written;
    }
    return Failed(ReplaceFailure{error});
  }
  FileDescriptor fd(raw_fd);
  // Callers pass errno as an argument, so it is read before unlink can change it.
  const auto abandon = [&](int error, bool at_rename = false) -> std::expected<std::uint64_t, ReplaceFailure> {
    ::unlink(temporary.c_str());
    return Failed(ReplaceFailure{error, at_rename});
  };
  // Set the final mode before any content lands, so a private file is never readable by others.
  if (mode && ::fchmod(fd.get(), *mode) != 0) return abandon(errno);
  auto written = write(fd.get());
  if (!written) return abandon(written.error());
  // Synced before the rename, so that after a crash the target's name does not lead to content
  // that never reached the disk.
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (const int error = fd.close(); error != 0) return abandon(error);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno, true);
  return *written;
}

std::expected<std::uint64_t, ReplaceFailure> replace_file_with(const std::string& path, std::string_view bytes,
                                                               const ReplaceOptions& options) {
  return replace_file(path, [bytes](int fd) { return write_all(fd, bytes); }, options);
}

}  // namespace zuvi::files

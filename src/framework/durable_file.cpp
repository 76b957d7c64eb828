#include "framework/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

namespace zuvi::framework {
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

std::string folder_of(const std::string& target) {
  const std::filesystem::path path(target);
  return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

std::string temporary_name_for(const std::string& target) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path path(target);
  const std::string folder = folder_of(target);
  const std::string name = path.has_filename() ? path.filename().string() : std::string("file");
  return fmt::format("{}{}.{}.{}-{}-{:08x}.tmp", folder, folder.back() == '/' ? "" : "/", name, ::getpid(),
                     counter.fetch_add(1), static_cast<std::uint32_t>(random()));
}

// The fallback for a folder that allows no temporary file: not atomic, but still flushed.
std::expected<std::uint64_t, int> write_in_place(const std::string& target, const ContentWriter& write) {
  FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return std::unexpected(errno);
  auto written = write(fd.get());
  if (!written) return written;
  if (::fsync(fd.get()) != 0) return std::unexpected(errno);
  if (const int error = fd.close(); error != 0) return std::unexpected(error);
  return written;
}

int sync_path(const std::string& path, int flags) {
  FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  // Some file systems cannot flush a folder and say so with EINVAL; nothing more can be done.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace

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

// Streams everything readable from `source` into `target`.
std::expected<std::uint64_t, int> copy_stream(int source, int target) {
  std::uint64_t total = 0;
  bool kernel_copy = true;
  char buffer[64 * 1024];
  for (;;) {
    if (kernel_copy) {
      const ssize_t moved = ::copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
      if (moved > 0) {
        total += static_cast<std::uint64_t>(moved);
        continue;
      }
      if (moved == 0) return total;
      if (errno == EINTR) continue;
      // Not supported between these file systems or file kinds: copy through user space.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return std::unexpected(errno);
      kernel_copy = false;
    }
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) return total;
    auto wrote = write_all(target, std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!wrote) return std::unexpected(wrote.error());
    total += *wrote;
  }
}

std::expected<std::uint64_t, ReplaceFailure> replace_file(const std::string& path, const ContentWriter& write,
                                                          const ReplaceOptions& options) {
  using Failed = std::unexpected<ReplaceFailure>;
  const std::string target = write_target(path);
  std::optional<mode_t> mode = options.mode;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return Failed(ReplaceFailure{EISDIR});
  if (!mode && exists) mode = existing.st_mode & 07777;

  std::string temporary;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 8 && raw_fd < 0; ++attempt) {
    temporary = temporary_name_for(target);
    // 0666 less the umask is what a newly created target would get.
    raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw_fd < 0 && errno != EEXIST) break;
  }
  if (raw_fd < 0) {
    const int error = errno;
    if (options.in_place_fallback && exists && (error == EACCES || error == EPERM)) {
      // Only because the folder refuses the temporary file: a failure now may leave the target
      // with part of the new content, and says so.
      auto written = write_in_place(target, write);
      if (!written) return Failed(ReplaceFailure{written.error(), false, true});
      return *written;
    }
    return Failed(ReplaceFailure{error});
  }
  FileDescriptor fd(raw_fd);
  const auto abandon = [&](int error, bool at_rename = false) -> std::expected<std::uint64_t, ReplaceFailure> {
    ::unlink(temporary.c_str());
    return Failed(ReplaceFailure{error, at_rename});
  };
  // Set the final mode before any content lands, so a private file is never readable by others.
  if (mode && ::fchmod(fd.get(), *mode) != 0) return abandon(errno);
  auto written = write(fd.get());
  if (!written) return abandon(written.error());
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (const int error = fd.close(); error != 0) return abandon(error);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno, true);
  // Without this the rename may be lost in a power cut while the old content is gone already.
  if (const int error = sync_folder(folder_of(target)); error != 0) return Failed(ReplaceFailure{error, true});
  return *written;
}

std::expected<std::uint64_t, ReplaceFailure> replace_file_from(const std::string& path, const std::string& source,
                                                               const ReplaceOptions& options) {
  FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return std::unexpected(ReplaceFailure{errno});
  return replace_file(path, [&from](int fd) { return copy_stream(from.get(), fd); }, options);
}

int sync_folder(const std::filesystem::path& folder) {
  return sync_path(folder.empty() ? std::string(".") : folder.string(), O_RDONLY | O_DIRECTORY);
}

int sync_tree(const std::filesystem::path& root) {
  std::error_code error;
  int first = 0;
  const auto keep = [&first](int result) {
    if (first == 0) first = result;
  };
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const auto status = it->symlink_status(error);
    if (error) break;
    if (std::filesystem::is_directory(status)) {
      keep(sync_folder(it->path()));
    } else if (std::filesystem::is_regular_file(status)) {
      keep(sync_path(it->path().string(), O_RDONLY));
    }
  }
  if (error) keep(error.value());
  keep(sync_folder(root));
  return first;
}

std::expected<std::uint64_t, ReplaceFailure> replace_file_with(const std::string& path, std::string_view bytes,
                                                               const ReplaceOptions& options) {
  return replace_file(path, [bytes](int fd) { return write_all(fd, bytes); }, options);
}

}  // namespace zuvi::framework

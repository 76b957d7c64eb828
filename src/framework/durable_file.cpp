#include "framework/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>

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

std::atomic<bool> unnamed_temporaries{true};

// Temporary files are named ".<name>.<pid>-<n>-<8 hex digits>.tmp" beside their target: the pid
// tells a later writer whether the process that made one is gone, so that it can be cleared.
std::string temporary_name_for(const std::string& target) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path path(target);
  const std::string folder = folder_of(target);
  const std::string name = path.has_filename() ? path.filename().string() : std::string("file");
  return fmt::format("{}{}.{}.{}-{}-{:08x}.tmp", folder, folder.back() == '/' ? "" : "/", name, ::getpid(),
                     counter.fetch_add(1), static_cast<std::uint32_t>(random()));
}

bool all_of(std::string_view text, bool (*allowed)(char)) {
  return !text.empty() && std::ranges::all_of(text, allowed);
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// The pid in a file name of our naming; nothing for any other name.
std::optional<pid_t> temporary_owner(std::string_view file) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kHex = 8;
  if (!file.starts_with('.') || !file.ends_with(kSuffix)) return std::nullopt;
  std::string_view rest = file.substr(1, file.size() - 1 - kSuffix.size());  // <name>.<pid>-<n>-<hex>
  if (rest.size() < kHex + 1 || !all_of(rest.substr(rest.size() - kHex), is_lower_hex) ||
      rest[rest.size() - kHex - 1] != '-') {
    return std::nullopt;
  }
  rest.remove_suffix(kHex + 1);
  const auto counter_dash = rest.rfind('-');
  if (counter_dash == std::string_view::npos || !all_of(rest.substr(counter_dash + 1), is_digit)) return std::nullopt;
  rest = rest.substr(0, counter_dash);
  const auto pid_dot = rest.rfind('.');
  if (pid_dot == std::string_view::npos || pid_dot == 0) return std::nullopt;  // the target's name is never empty
  const std::string_view digits = rest.substr(pid_dot + 1);
  pid_t pid = 0;
  if (!all_of(digits, is_digit) || std::from_chars(digits.data(), digits.data() + digits.size(), pid).ec != std::errc() ||
      pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

// The temporary files this process is writing right now. A temporary of our own pid that is not
// among them was left by an earlier process that had the same pid.
class TemporariesInUse {
public:
  void add(const std::string& file) {
    std::lock_guard lock(mutex_);
    files_.insert(file);
  }
  void remove(const std::string& file) {
    std::lock_guard lock(mutex_);
    files_.erase(file);
  }
  bool contains(const std::string& file) const {
    std::lock_guard lock(mutex_);
    return files_.contains(file);
  }

private:
  mutable std::mutex mutex_;
  std::set<std::string> files_;
};

TemporariesInUse& temporaries_in_use() {
  static TemporariesInUse in_use;
  return in_use;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Clears the temporary files in `folder` that a writer killed half way left behind: only regular
// files of our naming and of our user whose process is gone. Anything else stays untouched.
void remove_stale_temporaries(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  const int folder_fd = ::dirfd(listing);
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    const auto owner = temporary_owner(entry->d_name);
    if (!owner) continue;
    if (*owner == self ? temporaries_in_use().contains((std::filesystem::path(folder) / entry->d_name).string())
                       : !process_gone(*owner)) {
      continue;
    }
    struct stat info {};
    if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    ::unlinkat(folder_fd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// Gives an unnamed temporary file (O_TMPFILE) a name. Through /proc a link needs no privilege;
// AT_EMPTY_PATH does the same for a process allowed to (where /proc is not mounted).
int link_unnamed(int fd, const std::string& name) {
  const std::string self_link = fmt::format("/proc/self/fd/{}", fd);
  if (::linkat(AT_FDCWD, self_link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return error;
}

// The file a new content is written to before it replaces the target: unnamed where the file
// system allows it (a writer killed half way then leaves nothing behind), else a new file of
// our naming. `name` is empty for an unnamed one until `link_unnamed` gives it one.
struct Temporary {
  int fd = -1;
  std::string name;
  int error = 0;
};

Temporary create_temporary(const std::string& target) {
  if (unnamed_temporaries.load()) {
    // 0666 less the umask is what a newly created target would get.
    const int fd = ::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, {}, 0};
    // Not supported by this kernel or file system, or refused: a named file says which.
  }
  Temporary temporary;
  for (int attempt = 0; attempt < 8 && temporary.fd < 0; ++attempt) {
    temporary.name = temporary_name_for(target);
    temporaries_in_use().add(temporary.name);
    temporary.fd = ::open(temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    temporary.error = temporary.fd < 0 ? errno : 0;
    if (temporary.fd < 0) temporaries_in_use().remove(temporary.name);
    if (temporary.fd < 0 && temporary.error != EEXIST) break;
  }
  if (temporary.fd < 0) temporary.name.clear();
  return temporary;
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

  remove_stale_temporaries(folder_of(target));
  Temporary temporary = create_temporary(target);
  if (temporary.fd < 0) {
    const int error = temporary.error;
    if (options.in_place_fallback && exists && (error == EACCES || error == EPERM)) {
      // Only because the folder refuses the temporary file: a failure now may leave the target
      // with part of the new content, and says so.
      auto written = write_in_place(target, write);
      if (!written) return Failed(ReplaceFailure{written.error(), false, true});
      return *written;
    }
    return Failed(ReplaceFailure{error});
  }
  FileDescriptor fd(temporary.fd);
  const auto abandon = [&](int error, bool at_rename = false) -> std::expected<std::uint64_t, ReplaceFailure> {
    if (!temporary.name.empty()) {
      ::unlink(temporary.name.c_str());
      temporaries_in_use().remove(temporary.name);
    }
    return Failed(ReplaceFailure{error, at_rename});
  };
  // Set the final mode before any content lands, so a private file is never readable by others.
  if (mode && ::fchmod(fd.get(), *mode) != 0) return abandon(errno);
  auto written = write(fd.get());
  if (!written) return abandon(written.error());
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (temporary.name.empty()) {
    // Linux cannot link a file over an existing name: the complete file gets a temporary name
    // of our naming for the moment until the rename.
    const std::string name = temporary_name_for(target);
    temporaries_in_use().add(name);
    if (const int error = link_unnamed(fd.get(), name); error != 0) {
      temporaries_in_use().remove(name);
      return abandon(error);
    }
    temporary.name = name;
  }
  if (const int error = fd.close(); error != 0) return abandon(error);
  if (::rename(temporary.name.c_str(), target.c_str()) != 0) return abandon(errno, true);
  temporaries_in_use().remove(temporary.name);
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

void set_unnamed_temporaries_for_testing(bool enabled) { unnamed_temporaries.store(enabled); }

std::expected<std::uint64_t, ReplaceFailure> replace_file_with(const std::string& path, std::string_view bytes,
                                                               const ReplaceOptions& options) {
  return replace_file(path, [bytes](int fd) { return write_all(fd, bytes); }, options);
}

}  // namespace zuvi::framework

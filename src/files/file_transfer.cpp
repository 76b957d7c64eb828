/*
 * Reads, writes and copies local files on behalf of the page. Each command moves its arguments
 * into a job, awaits it on the blocking pool and turns the result into a JSON answer or one error
 * text. Read and write carry the content as base64 and hold it to kTransferBound, while a copy
 * streams between two descriptors and has no such bound. Write and copy both go through the
 * replace helpers with the in-place fallback allowed, and log when that fallback breaks off.
 */
#include "files/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "files/local_path.h"
#include "files/report_text.h"
#include "framework/base64.h"
#include "framework/durable_file.h"

namespace zuvi::files {
namespace {

// The in-place fallback is taken only where the folder refuses a temporary file; when it fails
// part way the target may hold part of the new content, which the user must hear of.
void log_in_place_failure(const std::string& path, const framework::ReplaceFailure& failure) {
  // Failures before the fallback was taken need no such warning, so they reach the user only as
  // the returned error.
  if (!failure.in_place) return;
  std::fprintf(stderr, "[zuvi-desktop] %s was written in place (its folder allows no temporary file) and may be "
                       "incomplete: %s\n", utf8_lossy(path).c_str(), os_error_text(failure.error).c_str());
}

// Nothing when the path cannot be resolved, which for a copy target is the normal case of a file
// that does not exist yet.
std::optional<std::string> canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

nlohmann::ordered_json to_json(const FileReadResult& result) {
  nlohmann::ordered_json json;
  json["name"] = result.name;
  json["size"] = result.size;
  json["contentBase64"] = result.content_base64;
  return json;
}

std::expected<FileReadResult, std::string> read_file_blocking(const std::string& path) {
  // Only for messages: the file calls get the original bytes, because the lossy text may name
  // another file.
  const std::string shown = utf8_lossy(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(fmt::format("读取文件元数据失败 {}: {}", shown, os_error_text(errno)));
  }
  const auto too_large = [](std::uint64_t size) {
    return fmt::format("文件超过 32MB（{} 字节）——请走 daemon /ext/:id/data/* 文件通道，不经对话框内容回传", size);
  };
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // A file of exactly 33,554,432 bytes is still accepted. Testing the reported size first refuses
  // a large file without reading it.
  if (size > kTransferBound) return std::unexpected(too_large(size));
  // Read one byte past the bound at most: the reported size may be stale or meaningless.
  auto bytes = framework::read_at_most(path, kTransferBound);
  if (!bytes) return std::unexpected(fmt::format("读取文件失败 {}: {}", shown, os_error_text(bytes.error())));
  if (bytes->size() > kTransferBound) {
    struct stat now {};
    // The file grew past the bound after the first stat, so its size is asked for again for the
    // message. If that stat fails or reports less, the bytes actually read stand in, so the number
    // shown is above the bound.
    const std::uint64_t grown = ::stat(path.c_str(), &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : 0;
    return std::unexpected(too_large(std::max<std::uint64_t>(grown, bytes->size())));
  }
  // `size` is the value from before the read and may differ from the length of the content if the
  // file changed in between.
  return FileReadResult{last_component_text(path), size, framework::base64_encode(*bytes)};
}

std::expected<std::uint64_t, std::string> write_file_blocking(const std::string& path,
                                                              const std::string& content_base64) {
  // Validate and measure before decoding, so oversized content is refused without allocating
  // for it; the messages stay those of a full decode.
  const auto length = framework::base64_decoded_length(content_base64);
  if (!length) return std::unexpected("base64 解码失败: " + length.error());
  if (*length > kTransferBound) {
    return std::unexpected(fmt::format("内容超过 32MB（{} 字节）——请走 daemon 文件通道", *length));
  }
  const auto bytes = framework::base64_decode(content_base64);
  if (!bytes) return std::unexpected("base64 解码失败: " + bytes.error());

  const PathParts parts = split_path(path);
  // A path without a parent part has no folder to create. Folders made here stay in place if the
  // write below fails.
  if (parts.parent && !parts.parent->empty()) {
    std::error_code error;
    std::filesystem::create_directories(*parts.parent, error);
    if (error) {
      return std::unexpected(
          fmt::format("创建目录失败 {}: {}", utf8_lossy(*parts.parent), os_error_text(error.value())));
    }
  }
  auto written = framework::replace_file_with(path, *bytes, {.in_place_fallback = true});
  if (!written) {
    log_in_place_failure(path, written.error());
    return std::unexpected(fmt::format("写入文件失败 {}: {}", utf8_lossy(path), os_error_text(written.error().error)));
  }
  return *written;
}

// Only the source is resolved with `home`; the target is merely trimmed, so a leading "~" in it is
// taken literally. Missing target folders are not created here, unlike in write_file_blocking.
std::expected<std::uint64_t, std::string> copy_local_file(const std::string& source, const std::string& target,
                                                          const std::optional<std::string>& home) {
  auto resolved = resolve_local_file(source, home);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string from = *resolved;
  const std::string to = trim_unicode_whitespace(target);
  if (to.empty()) return std::unexpected(std::string("目标路径为空"));

  const auto canonical_from = canonical(from);
  const auto canonical_to = canonical(to);
  // Both sides must resolve for the paths to count as equal. Comparing resolved paths also catches
  // a target that is a symbolic link to the source.
  if (canonical_from && canonical_to && *canonical_from == *canonical_to) {
    // Copying a file onto itself would truncate it: answer its size and leave it alone.
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) {
      return std::unexpected(fmt::format("读取文件信息失败 {}: {}", utf8_lossy(from), os_error_text(errno)));
    }
    return static_cast<std::uint64_t>(info.st_size);
  }

  // Takes the error as a value so that callers can save errno before a later call overwrites it.
  const auto copy_failed = [&](int error) {
    return std::unexpected(fmt::format("复制失败 {}: {}", utf8_lossy(to), os_error_text(error)));
  };
  const int source_fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source_fd < 0) return copy_failed(errno);
  struct stat source_info {};
  // Asks the open descriptor, not the path, so the mode belongs to the very file whose content is
  // read even if the path is replaced meanwhile.
  if (::fstat(source_fd, &source_info) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(source_fd);
    return copy_failed(error);
  }
  // The descriptor is captured by value and has to stay open until replace_file returns, since the
  // writer reads from it during that call.
  auto copied = framework::replace_file(
      to, [source_fd](int target_fd) { return framework::copy_stream(source_fd, target_fd); },
      {.mode = source_info.st_mode & 0777, .in_place_fallback = true});
  ::close(source_fd);
  if (!copied) {
    log_in_place_failure(to, copied.error());
    return copy_failed(copied.error().error);
  }
  return *copied;
}

std::expected<std::uint64_t, std::string> copy_file_blocking(const std::string& source, const std::string& target) {
  return copy_local_file(source, target, profile_home());
}

namespace {

// Flattens two layers of result: the outer error means the job itself failed and gets the
// command's prefix, the inner one is the body's own text and passes unchanged. A read result
// becomes an object, a byte count a plain JSON number.
template <typename T>
CommandAnswer answer_from(std::expected<std::expected<T, std::string>, std::string> outcome, const char* job_failed) {
  if (!outcome) return std::unexpected(fmt::format("{}{}", job_failed, outcome.error()));
  if (!*outcome) return std::unexpected(std::move(outcome->error()));
  if constexpr (std::is_same_v<T, FileReadResult>) {
    return to_json(**outcome);
  } else {
    return nlohmann::ordered_json(**outcome);
  }
}

}  // namespace

// Each job is built as a named local before the co_await: a capturing lambda that is a
// temporary inside a co_await expression is miscompiled by GCC 12 (its captured strings end up
// pointing into the caller's frame).
framework::Task<CommandAnswer> desktop_fs_read_file(framework::TaskRuntime& runtime, std::string path) {
  // The path is moved into the job, so the blocking thread works on a string the job owns.
  auto job = [path = std::move(path)] { return read_file_blocking(path); };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  co_return answer_from(std::move(outcome), "fs read failed: ");
}

framework::Task<CommandAnswer> desktop_fs_write_file(framework::TaskRuntime& runtime, std::string path,
                                                    std::string content_base64) {
  // Moving matters here, as the text can run to tens of megabytes.
  auto job = [path = std::move(path), content = std::move(content_base64)] {
    return write_file_blocking(path, content);
  };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  co_return answer_from(std::move(outcome), "fs write failed: ");
}

framework::Task<CommandAnswer> desktop_fs_copy_file(framework::TaskRuntime& runtime, std::string src,
                                                   std::string dest) {
  // The home folder is looked up inside the job, by copy_file_blocking, and so on the pool as
  // well.
  auto job = [src = std::move(src), dest = std::move(dest)] { return copy_file_blocking(src, dest); };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  co_return answer_from(std::move(outcome), "fs copy failed: ");
}

}  // namespace zuvi::files

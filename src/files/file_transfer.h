#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "framework/task_runtime.h"

namespace zuvi::files {

// What a command answers: a JSON value, or one error text that rejects the page's call.
using CommandAnswer = std::expected<nlohmann::ordered_json, std::string>;

// Content that travels through the command channel is bounded; larger files go through the
// daemon's own file channel.
inline constexpr std::uint64_t kTransferBound = 33'554'432;  // 32 MiB

struct FileReadResult {
  std::string name;            // last component of the path as passed, empty when none
  std::uint64_t size = 0;      // as the file system reported it before the read
  std::string content_base64;  // standard padded base64
};
nlohmann::ordered_json to_json(const FileReadResult& result);

// Bodies run on the blocking pool. The read and write take the path exactly as passed.
std::expected<FileReadResult, std::string> read_file_blocking(const std::string& path);
std::expected<std::uint64_t, std::string> write_file_blocking(const std::string& path,
                                                              const std::string& content_base64);
std::expected<std::uint64_t, std::string> copy_local_file(const std::string& source, const std::string& target,
                                                          const std::optional<std::string>& home);
// Reads the home for "~" anew and copies.
std::expected<std::uint64_t, std::string> copy_file_blocking(const std::string& source, const std::string& target);

// The commands: each awaits its body as one job on the blocking pool.
framework::Task<CommandAnswer> desktop_fs_read_file(framework::TaskRuntime& runtime, std::string path);
framework::Task<CommandAnswer> desktop_fs_write_file(framework::TaskRuntime& runtime, std::string path,
                                                    std::string content_base64);
framework::Task<CommandAnswer> desktop_fs_copy_file(framework::TaskRuntime& runtime, std::string src,
                                                   std::string dest);

}  // namespace zuvi::files

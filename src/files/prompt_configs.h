#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "files/file_transfer.h"
#include "framework/task_runtime.h"

namespace zuvi::files {

inline constexpr std::uint64_t kPromptConfigLimit = 524'288;  // 512 KiB
inline constexpr std::size_t kPromptConfigNameLimit = 96;       // bytes, after trimming

// The application data folder: `com.tovu.desktop` under the user's data folder
// ($XDG_DATA_HOME when absolute, else ~/.local/share), or an error text when there is none.
using AppDataDirResolver = std::function<std::expected<std::filesystem::path, std::string>()>;
std::expected<std::filesystem::path, std::string> default_app_data_dir();

// The file a prompt-configuration name stands for: `prompt-configs/<name>` in the application
// data folder. The trimmed name must be 1 to 96 bytes of a-z, 0-9, "-", "_" and ".", end in
// ".json" and hold no "..", so every file stays directly inside that folder.
std::expected<std::filesystem::path, std::string> prompt_config_path(const AppDataDirResolver& app_data_dir,
                                                                     const std::string& name);

// The file's text, nothing when it (or its folder) does not exist, or an error text.
std::expected<std::optional<std::string>, std::string> read_prompt_config_file(const std::filesystem::path& path);

// Replaces the file's text in one atomic rename from a uniquely named temporary file, so
// concurrent writers never mix their texts and a concurrent reader always finds a whole file.
std::expected<void, std::string> write_prompt_config_file(const std::filesystem::path& path,
                                                          const std::string& contents);

framework::Task<CommandAnswer> desktop_read_prompt_config(framework::TaskRuntime& runtime,
                                                         AppDataDirResolver app_data_dir, std::string name);
framework::Task<CommandAnswer> desktop_write_prompt_config(framework::TaskRuntime& runtime,
                                                          AppDataDirResolver app_data_dir, std::string name,
                                                          std::string contents);

}  // namespace zuvi::files

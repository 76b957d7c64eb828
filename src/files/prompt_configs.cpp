/*
 * Reads and writes small named JSON text files in one folder under the application data directory.
 * Both commands first turn the name into a path, which applies the naming rules, and then hand the
 * file work to the blocking pool. Size is limited in both directions, and text must be valid UTF-8
 * to be read back. Contents are not parsed as JSON here; the suffix is just part of the name rule.
 */
#include "files/prompt_configs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "files/report_text.h"
#include "framework/durable_file.h"
#include "framework/xdg_dirs.h"

namespace zuvi::files {
namespace {

constexpr const char* kSizeError = "提示配置文件超过大小限制。";
constexpr const char* kNameRuleError = "提示配置文件名只能使用小写字母、数字、横线、下划线和 .json 后缀。";

// Neither slash nor backslash is allowed, so a name can't introduce a subfolder. Upper-case
// letters are refused too.
bool allowed_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::expected<std::filesystem::path, std::string> default_app_data_dir() {
  const auto base = framework::xdg_data_home();
  if (!base) return std::unexpected(std::string("no home folder: neither XDG_DATA_HOME nor HOME is set"));
  return *base / "com.tovu.desktop";
}

std::expected<std::filesystem::path, std::string> prompt_config_path(const AppDataDirResolver& app_data_dir,
                                                                     const std::string& name) {
  const std::string trimmed = trim_unicode_whitespace(name);
  // The limit applies to the trimmed name, and the trimmed form is also what ends up in the path.
  if (trimmed.empty() || trimmed.size() > kPromptConfigNameLimit) return std::unexpected(std::string("提示配置文件名无效。"));
  if (trimmed.size() < 5 || !trimmed.ends_with(".json")) return std::unexpected(std::string(kNameRuleError));
  // The character rule permits single dots, so a doubled one needs its own test: "a..json" has the
  // right suffix and legal characters but is refused here.
  if (trimmed.find("..") != std::string::npos) return std::unexpected(std::string(kNameRuleError));
  for (const char c : trimmed) {
    if (!allowed_name_character(c)) return std::unexpected(std::string(kNameRuleError));
  }
  // The resolver runs after the name checks, so a bad name is reported as such even when no data
  // folder can be found.
  auto folder = app_data_dir ? app_data_dir() : default_app_data_dir();
  if (!folder) return std::unexpected("获取应用数据目录失败: " + folder.error());
  return *folder / "prompt-configs" / trimmed;
}

std::expected<std::optional<std::string>, std::string> read_prompt_config_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return std::optional<std::string>();
    return std::unexpected("读取提示配置状态失败: " + os_error_text(error));
  }
  // Refuses a large file before reading it. Exactly 524,288 bytes is still accepted; 524,289 is
  // not.
  if (static_cast<std::uint64_t>(info.st_size) > kPromptConfigLimit) return std::unexpected(std::string(kSizeError));
  // Bounded even if the file grew since the size was read.
  auto bytes = framework::read_at_most(path.string(), kPromptConfigLimit);
  if (!bytes) {
    // Removed between the size check and the open: as if it had never been written.
    if (bytes.error() == ENOENT) return std::optional<std::string>();
    return std::unexpected("读取提示配置失败: " + os_error_text(bytes.error()));
  }
  // The size rule is applied again to the bytes actually read, as the earlier size may be out of
  // date.
  if (bytes->size() > kPromptConfigLimit) return std::unexpected(std::string(kSizeError));
  // Invalid text is refused rather than repaired, because the result goes into a JSON string, and
  // replacement characters would silently alter the configuration.
  if (!is_valid_utf8(*bytes)) return std::unexpected(std::string("读取提示配置失败: stream did not contain valid UTF-8"));
  return std::optional<std::string>(std::move(*bytes));
}

std::expected<void, std::string> write_prompt_config_file(const std::filesystem::path& path,
                                                          const std::string& contents) {
  if (!path.has_parent_path()) return std::unexpected(std::string("提示配置目录不可用。"));
  std::error_code error;
  // A folder that already exists is not an error, and the `error_code` overload reports failures
  // without throwing.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::unexpected("创建提示配置目录失败: " + os_error_text(error.value()));
  auto written = framework::replace_file_with(path.string(), contents);
  if (!written) {
    // `at_rename` separates a failure in the final rename from one while preparing the temporary
    // file.
    const char* prefix = written.error().at_rename ? "保存提示配置失败: " : "写入提示配置临时文件失败: ";
    return std::unexpected(prefix + os_error_text(written.error().error));
  }
  return {};
}

framework::Task<CommandAnswer> desktop_read_prompt_config(framework::TaskRuntime& runtime,
                                                         AppDataDirResolver app_data_dir, std::string name) {
  auto path = prompt_config_path(app_data_dir, name);
  // A bad name is answered here, before any job is queued.
  if (!path) co_return std::unexpected(std::move(path.error()));
  auto job = [path = std::move(*path)] { return read_prompt_config_file(path); };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  if (!outcome) co_return std::unexpected("读取提示配置任务失败: " + outcome.error());
  if (!*outcome) co_return std::unexpected(std::move(outcome->error()));
  // A missing file gives null, while an existing empty file gives an empty string, so callers can
  // tell the two apart.
  co_return **outcome ? nlohmann::ordered_json(***outcome) : nlohmann::ordered_json(nullptr);
}

framework::Task<CommandAnswer> desktop_write_prompt_config(framework::TaskRuntime& runtime,
                                                          AppDataDirResolver app_data_dir, std::string name,
                                                          std::string contents) {
  // The size is checked first, so an oversized write with a bad name reports the size.
  if (contents.size() > kPromptConfigLimit) co_return std::unexpected(std::string(kSizeError));
  auto path = prompt_config_path(app_data_dir, name);
  if (!path) co_return std::unexpected(std::move(path.error()));
  // The job owns the path and the contents, so it does not depend on this coroutine's locals while
  // it runs on the pool.
  auto job = [path = std::move(*path), contents = std::move(contents)] {
    return write_prompt_config_file(path, contents);
  };
  auto outcome = co_await runtime.run_blocking(std::move(job));
  if (!outcome) co_return std::unexpected("写入提示配置任务失败: " + outcome.error());
  if (!*outcome) co_return std::unexpected(std::move(outcome->error()));
  co_return nlohmann::ordered_json(nullptr);
}

}  // namespace zuvi::files

#pragma once

#include <cstdlib>
#include <filesystem>
#include <expected>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "files/file_transfer.h"
#include "framework/task_runtime.h"

namespace zuvi::files::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::random_device random;
    // Memory-backed when available: the bound tests move 32 MiB and flush it to disk.
    std::error_code ignored;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : std::filesystem::temp_directory_path();
    path_ = base / fmt::format("zuvi-files-{:08x}{:08x}", random(), random());
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str(const std::string& child = {}) const { return child.empty() ? path_.string() : (path_ / child).string(); }

private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets (or unsets, with nullopt) an environment variable for one scope.
class ScopedEnv {
public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

private:
  std::string name_;
  std::optional<std::string> old_;
};

// The error text of a result, or "" when it succeeded.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

// Runs one command task on the runtime's workers and waits for its answer.
inline CommandAnswer run_command(framework::TaskRuntime& runtime, framework::Task<CommandAnswer> task) {
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto future = promise->get_future();
  runtime.spawn(
      [](framework::Task<CommandAnswer> inner, std::shared_ptr<std::promise<CommandAnswer>> done) -> framework::Task<void> {
        done->set_value(co_await std::move(inner));
      }(std::move(task), promise),
      [promise](const std::string& error) { promise->set_value(std::unexpected("task failed: " + error)); });
  return future.get();
}

}  // namespace zuvi::files::testing

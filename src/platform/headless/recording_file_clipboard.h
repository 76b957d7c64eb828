#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/file_clipboard.h"

namespace zuvi::platform::headless {

// An in-memory clipboard for tests: keeps the last file list and how often it was set; a
// scripted failure makes the next `set_files` fail with that text and change nothing.
class RecordingFileClipboard final : public framework::FileClipboard {
public:
  framework::Result<void> set_files(const std::vector<std::string>& paths) override;

  void fail_next(std::string facility_text);
  std::vector<std::string> files() const;
  std::size_t set_count() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> files_;
  std::size_t set_count_ = 0;
  std::optional<std::string> next_failure_;
};

}  // namespace zuvi::platform::headless

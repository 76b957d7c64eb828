/*
 * Stores the last file list in memory under one mutex, or fails once when fail_next has armed a
 * failure text.
 */
#include "platform/headless/recording_file_clipboard.h"

namespace zuvi::platform::headless {

framework::Result<void> RecordingFileClipboard::set_files(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  if (next_failure_) {
    auto text = std::move(*next_failure_);
    // Moving the text out leaves the optional engaged, so without this reset the later calls would
    // fail too.
    next_failure_.reset();
    return framework::fail(framework::Error::unavailable(std::move(text)));
  }
  files_ = paths;
  ++set_count_;
  return {};
}

void RecordingFileClipboard::fail_next(std::string facility_text) {
  std::lock_guard lock(mutex_);
  next_failure_ = std::move(facility_text);
}

std::vector<std::string> RecordingFileClipboard::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

std::size_t RecordingFileClipboard::set_count() const {
  std::lock_guard lock(mutex_);
  return set_count_;
}

}  // namespace zuvi::platform::headless

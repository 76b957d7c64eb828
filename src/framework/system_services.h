#pragma once

#include <string>
#include <vector>

#include "framework/result.h"

namespace zuvi::framework {

// The system clipboard. Thread rules: main thread only (reads may spin the platform loop).
class Clipboard {
public:
  virtual ~Clipboard() = default;
  virtual Result<void> write_text(const std::string& text) = 0;
  virtual Result<std::string> read_text() = 0;
  // Absolute file paths, as a file manager's copy would put them.
  virtual Result<void> write_files(const std::vector<std::string>& paths) = 0;
  // Absolute paths of the files on the clipboard; empty when it holds no files.
  virtual Result<std::vector<std::string>> read_files() = 0;
};

// Opens a URI with the user's default handler. Thread rules: main thread; returns once the
// launcher has reported, with its error text on failure.
class Launcher {
public:
  virtual ~Launcher() = default;
  virtual Result<void> open_uri(const std::string& uri) = 0;
};

// Facts about the session the process runs in. Thread rules: any thread.
class SystemSession {
public:
  virtual ~SystemSession() = default;
  // True once the system has announced that it is shutting down or rebooting.
  virtual bool shutting_down() const = 0;
};

}  // namespace zuvi::framework

#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zuvi::platform::gtk {

// What an app window does when its web process dies: reload once; a second death within the
// window shows the shell's error page instead of reloading in a loop.
class CrashRecovery {
public:
  using Clock = std::chrono::steady_clock;
  enum class Action { Reload, ShowErrorPage };

  explicit CrashRecovery(Clock::duration window) : window_(window) {}

  Action on_crash(Clock::time_point now);
  // The user asked for the page again from the error page: start afresh.
  void reset() { last_crash_.reset(); }

private:
  Clock::duration window_;
  std::optional<Clock::time_point> last_crash_;
};

// The plain page shown instead of a dead window; its button loads `url` again.
std::string crash_error_page(const std::string& url, const std::string& reason);

}  // namespace zuvi::platform::gtk

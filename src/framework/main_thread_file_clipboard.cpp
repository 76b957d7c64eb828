#include "framework/main_thread_file_clipboard.h"

#include <future>
#include <memory>

namespace zuvi::framework {
namespace {

Result<void> set_now(Application& app, const std::vector<std::string>& paths) {
  auto written = app.clipboard().write_files(paths);
  if (!written) return fail(Error::io(kClipboardUnknownPrefix + written.error().message));
  return {};
}

}  // namespace

Result<void> MainThreadFileClipboard::set_files(const std::vector<std::string>& paths) {
  // On the main thread already: waiting for a posted closure would never end.
  if (app_.loop().is_main_thread()) return set_now(app_, paths);

  // Only the posted closure owns the promise: if the loop drops it unrun, the wait ends with a
  // broken promise instead of hanging.
  auto promise = std::make_shared<std::promise<Result<void>>>();
  auto answer = promise->get_future();
  Application* app = &app_;
  const bool posted = app_.loop().post([app, paths, promise = std::move(promise)] {
    promise->set_value(set_now(*app, paths));
  });
  if (!posted) return fail(Error::unavailable(kClipboardHeldText));
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return fail(Error::unavailable(kClipboardHeldText));
  }
}

}  // namespace zuvi::framework

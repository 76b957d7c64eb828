/*
 * Answers file dialogs from a queue and records each request, with one mutex guarding both. script
 * fills the queue, pick_blocking takes its front, and wait_shown lets another thread sleep until
 * enough requests have arrived.
 */
#include "platform/headless/scripted_dialogs.h"

#include <thread>

namespace zuvi::platform::headless {

void ScriptedDialogs::script(std::optional<framework::PickedItem> answer, std::chrono::milliseconds hold) {
  std::lock_guard lock(mutex_);
  script_.push_back({std::move(answer), hold});
}

std::optional<framework::PickedItem> ScriptedDialogs::pick_blocking(const framework::FileDialogRequest& request) {
  Scripted next{std::nullopt, std::chrono::milliseconds(0)};
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!script_.empty()) {
      next = std::move(script_.front());
      script_.pop_front();
    }
  }
  // Waiters wake before the hold begins, so a test can act while the dialog still counts as open.
  // The sleep runs without the mutex, leaving the queries usable meanwhile.
  changed_.notify_all();
  if (next.hold.count() > 0) std::this_thread::sleep_for(next.hold);
  return next.answer;
}

std::vector<framework::FileDialogRequest> ScriptedDialogs::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedDialogs::shown() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool ScriptedDialogs::wait_shown(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

}  // namespace zuvi::platform::headless

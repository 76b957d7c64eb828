#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/dialogs.h"

namespace zuvi::platform::headless {

// A dialog facility for tests: records every request (start folder, name, filters, parent) and
// answers from a script, one scripted answer per dialog in call order. With no answer left a
// dialog answers nothing, as a cancel does.
class ScriptedDialogs final : public framework::Dialogs {
public:
  // Queues the answer of the next dialog; `hold` keeps that dialog "open" this long first.
  void script(std::optional<framework::PickedItem> answer,
              std::chrono::milliseconds hold = std::chrono::milliseconds(0));

  std::optional<framework::PickedItem> pick_blocking(const framework::FileDialogRequest& request) override;

  std::vector<framework::FileDialogRequest> requests() const;
  std::size_t shown() const;
  // Blocks until `count` dialogs have been shown or `timeout` passed; true when they were.
  bool wait_shown(std::size_t count, std::chrono::milliseconds timeout) const;

private:
  struct Scripted {
    std::optional<framework::PickedItem> answer;
    std::chrono::milliseconds hold;
  };
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Scripted> script_;
  std::vector<framework::FileDialogRequest> requests_;
};

}  // namespace zuvi::platform::headless

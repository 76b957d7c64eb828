#pragma once

#include <functional>
#include <optional>
#include <string>

#include "framework/result.h"

namespace zuvi::framework {

// Plain text throughout: the backend escapes whatever its notification service would read as
// markup.
struct Notification {
  std::string title;
  std::optional<std::string> subtitle;  // shown above the body when not empty
  std::string body;
  // A notification shown with the tag of an earlier one replaces it instead of adding another.
  std::optional<std::string> tag;
};

enum class NotificationOutcome {
  Activated,  // the user clicked it (or its default action)
  Dismissed,  // closed by the user, expired, or replaced
  Failed,     // the service refused it or went away
};

// Called at most once per shown notification, with its first outcome; later signals for the
// same notification are dropped. Runs on the main thread.
using NotificationOutcomeHandler = std::function<void(NotificationOutcome outcome)>;

// Thread rules: `show` runs on the main thread and never blocks on the notification service;
// its error covers only what is known at once (bad input, no service connection). Delivery
// failures arrive later as NotificationOutcome::Failed.
class Notifier {
public:
  virtual ~Notifier() = default;
  virtual Result<void> show(const Notification& notification, NotificationOutcomeHandler on_outcome) = 0;
};

}  // namespace zuvi::framework

#pragma once

// WebKitGTK asks for device and clipboard access without saying which frame asks, so a mini-app
// frame inside an app page would get what the page gets. The broker hands each request to the
// view's page instead (a shell event with an id and the kind), which grants its own announced
// requests and asks the user for the rest; no answer in time, a new page in the view, or a page
// that does not listen, denies.

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "framework/event_bus.h"

namespace zuvi::platform::gtk {

class PermissionBroker {
public:
  using Decide = std::function<void(bool granted)>;
  static constexpr const char* kRequestEvent = "zuvi://permission-request";
  static constexpr const char* kAnswerEvent = "zuvi://permission-answer";

  PermissionBroker(framework::EventBus& events, std::chrono::milliseconds timeout);
  ~PermissionBroker();  // denies whatever still waits
  PermissionBroker(const PermissionBroker&) = delete;
  PermissionBroker& operator=(const PermissionBroker&) = delete;

  // Main thread. `decide` runs exactly once, possibly before this returns.
  void request(const std::string& view_label, const std::string& kind, Decide decide);
  // The view started another page or was destroyed: its requests are denied.
  void view_gone(const std::string& view_label);
  std::size_t waiting() const { return pending_.size(); }

private:
  struct Pending {
    std::string view_label;
    Decide decide;
    guint timer = 0;
  };
  struct TimerData {
    PermissionBroker* broker;
    std::string id;
  };

  void settle(const std::string& id, bool granted);
  static gboolean on_timeout(gpointer data);

  framework::EventBus& events_;
  std::chrono::milliseconds timeout_;
  std::uint64_t listener_ = 0;
  std::uint64_t next_serial_ = 0;
  std::string id_prefix_;
  std::map<std::string, Pending> pending_;
};

}  // namespace zuvi::platform::gtk

/*
 * Turns each permission request into an event for the view's page and waits for the answer under a
 * generated id. Entries wait in pending_ until an answer, the timeout, a failed send or the loss
 * of the view passes them to settle, which removes the entry before running its callback. The
 * destructor denies the remaining ones itself.
 */
#include "platform/gtk/permission_broker.h"

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace zuvi::platform::gtk {

PermissionBroker::PermissionBroker(framework::EventBus& events, std::chrono::milliseconds timeout)
    : events_(events), timeout_(timeout) {
  // Only the shell's own pages can emit events; the prefix keeps ids of one run apart from a
  // page's stale answer to an earlier run's request.
  std::random_device random;
  // Two 32-bit values as eight hex digits each, plus the terminator, make 17 characters.
  char prefix[17];
  std::snprintf(prefix, sizeof prefix, "%08x%08x", random(), random());
  id_prefix_ = prefix;
  listener_ = events_.listen(kAnswerEvent, [this](const framework::OutJson& payload) {
    if (!payload.is_object()) return;
    const auto id = payload.find("id");
    const auto granted = payload.find("granted");
    if (id == payload.end() || !id->is_string()) return;
    // A missing or non-boolean "granted" counts as a denial, while a payload without a string id
    // is dropped and leaves the request waiting.
    settle(id->get<std::string>(), granted != payload.end() && granted->is_boolean() && granted->get<bool>());
  });
}

PermissionBroker::~PermissionBroker() {
  events_.unlisten(listener_);
  auto pending = std::exchange(pending_, {});
  for (auto& [id, entry] : pending) {
    if (entry.timer) g_source_remove(entry.timer);
    entry.decide(false);
  }
}

void PermissionBroker::request(const std::string& view_label, const std::string& kind, Decide decide) {
  // A page that cannot answer (the splash, a page that failed to start) never grants.
  if (!events_.page_listens(view_label, kRequestEvent)) {
    decide(false);
    return;
  }
  const auto id = id_prefix_ + "-" + std::to_string(++next_serial_);
  auto& entry = pending_[id];
  entry.view_label = view_label;
  entry.decide = std::move(decide);
  // The source owns the TimerData: GLib runs the deleter once the source is removed, whether it
  // fired or was cancelled.
  entry.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeout_.count()), &PermissionBroker::on_timeout,
                                   new TimerData{this, id}, [](gpointer data) { delete static_cast<TimerData*>(data); });
  // The entry is stored before sending, so an answer that arrives during emit_to already finds it;
  // settling an id that is gone does nothing.
  if (!events_.emit_to(view_label, kRequestEvent, framework::OutJson{{"id", id}, {"kind", kind}})) settle(id, false);
}

void PermissionBroker::view_gone(const std::string& view_label) {
  // Ids are collected first because settle erases from pending_, which would invalidate the
  // iterator of the loop above.
  std::vector<std::string> ids;
  for (const auto& [id, entry] : pending_) {
    if (entry.view_label == view_label) ids.push_back(id);
  }
  for (const auto& id : ids) settle(id, false);
}

void PermissionBroker::settle(const std::string& id, bool granted) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  // Moved out and erased before the callback runs, so a callback that calls back into the broker
  // cannot settle the same request twice.
  auto entry = std::move(found->second);
  pending_.erase(found);
  if (entry.timer) g_source_remove(entry.timer);
  entry.decide(granted);
}

gboolean PermissionBroker::on_timeout(gpointer data) {
  auto* timer = static_cast<TimerData*>(data);
  auto found = timer->broker->pending_.find(timer->id);
  if (found != timer->broker->pending_.end()) {
    found->second.timer = 0;  // this source ends by returning REMOVE
    timer->broker->settle(timer->id, false);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace zuvi::platform::gtk

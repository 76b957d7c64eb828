/*
 * Sends a named event with a JSON payload to the web views and native handlers registered for it.
 * Both registries sit in one `Shared` block behind one mutex. `emit` and `emit_to` check the name
 * and go through `deliver`, which runs `deliver_now` at once on the main thread and posts it
 * otherwise. `deliver_now` copies the recipients under the lock and calls them after releasing it.
 */
#include "framework/json.h"
#include "framework/event_bus.h"

#include <vector>

#include "framework/web_view.h"
#include "framework/window_manager.h"

namespace zuvi::framework {

// Lives as long as the bus or a posted delivery, whichever is longer; `windows` is cleared
// when the bus dies so a late delivery does nothing.
struct EventBus::Shared {
  mutable std::mutex mutex;
  WindowManager* windows = nullptr;
  // Ids count up from 1 and are not reused after `unlisten`, so a stale id cannot remove a newer
  // handler. The map is ordered by id, so handlers run oldest first.
  std::uint64_t next_native_id = 1;
  std::map<std::uint64_t, std::pair<std::string, NativeHandler>> native;
  // web view label -> event -> page handler ids
  std::map<std::string, std::map<std::string, std::set<std::uint64_t>>, std::less<>> pages;
};

EventBus::EventBus(EventLoop& loop, WindowManager& windows) : loop_(loop), shared_(std::make_shared<Shared>()) {
  shared_->windows = &windows;
}

EventBus::~EventBus() {
  // `deliver_now` reads `windows` under the same mutex, so it sees either the live pointer or
  // null.
  std::lock_guard lock(shared_->mutex);
  shared_->windows = nullptr;
}

bool EventBus::is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Explicit ranges give the same answer in every locale: "app/ready" passes, "app ready" fails
    // at the space.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<void> EventBus::emit(const std::string& event, OutJson payload) {
  if (!is_valid_event_name(event)) return fail(Error::invalid("invalid event name: " + event));
  deliver(std::nullopt, event, std::move(payload));
  return {};
}

Result<void> EventBus::emit_to(const std::string& target, const std::string& event, OutJson payload) {
  if (!is_valid_event_name(event)) return fail(Error::invalid("invalid event name: " + event));
  deliver(target, event, std::move(payload));
  return {};
}

std::uint64_t EventBus::listen(const std::string& event, NativeHandler handler) {
  std::lock_guard lock(shared_->mutex);
  const auto id = shared_->next_native_id++;
  shared_->native.emplace(id, std::make_pair(event, std::move(handler)));
  return id;
}

void EventBus::unlisten(std::uint64_t id) {
  std::lock_guard lock(shared_->mutex);
  shared_->native.erase(id);
}

Result<void> EventBus::page_listen(const std::string& web_view_label, const std::string& event,
                                   std::uint64_t handler_id) {
  if (!is_valid_event_name(event)) return fail(Error::invalid("invalid event name: " + event));
  std::lock_guard lock(shared_->mutex);
  // Both levels are created on first use, and the set makes a repeated registration harmless.
  shared_->pages[web_view_label][event].insert(handler_id);
  return {};
}

void EventBus::page_unlisten(const std::string& web_view_label, const std::string& event, std::uint64_t handler_id) {
  std::lock_guard lock(shared_->mutex);
  auto view = shared_->pages.find(web_view_label);
  if (view == shared_->pages.end()) return;
  auto it = view->second.find(event);
  if (it == view->second.end()) return;
  it->second.erase(handler_id);
  // Empty levels must go: `page_listens` and `deliver_now` only test whether the event key exists,
  // so an empty set left behind would still count as listening.
  if (it->second.empty()) view->second.erase(it);
  if (view->second.empty()) shared_->pages.erase(view);
}

void EventBus::forget_web_view(const std::string& web_view_label) {
  std::lock_guard lock(shared_->mutex);
  shared_->pages.erase(web_view_label);
}

bool EventBus::page_listens(const std::string& web_view_label, const std::string& event) const {
  std::lock_guard lock(shared_->mutex);
  auto view = shared_->pages.find(web_view_label);
  return view != shared_->pages.end() && view->second.contains(event);
}

void EventBus::deliver(std::optional<std::string> target, std::string event, OutJson payload) {
  // Inline delivery finishes before `emit` returns, and so can overtake events that other threads
  // posted earlier.
  if (loop_.is_main_thread()) {
    deliver_now(*shared_, target, event, payload);
    return;
  }
  // A weak hold: a delivery still queued when the bus dies is dropped.
  std::weak_ptr<Shared> weak = shared_;
  loop_.post([weak, target = std::move(target), event = std::move(event), payload = std::move(payload)] {
    if (auto shared = weak.lock()) deliver_now(*shared, target, event, payload);
  });
}

void EventBus::deliver_now(Shared& shared, const std::optional<std::string>& target, const std::string& event,
                           const OutJson& payload) {
  std::vector<std::string> views;
  std::vector<NativeHandler> handlers;
  WindowManager* windows = nullptr;
  {
    std::lock_guard lock(shared.mutex);
    windows = shared.windows;
    if (!windows) return;
    for (const auto& [label, events] : shared.pages) {
      if (events.contains(event)) views.push_back(label);
    }
    // Native handlers are collected only for untargeted events, so `emit_to` does not reach them.
    if (!target) {
      for (const auto& [id, entry] : shared.native) {
        if (entry.first == event) handlers.push_back(entry.second);
      }
    }
  }
  for (const auto& label : views) {
    // Only labels were copied, so each view is looked up afresh and one that has gone since is
    // skipped.
    auto view = windows->get_web_view(label);
    if (!view) continue;
    // A target of "main" matches the view labelled "main" and also any listening view inside the
    // window labelled "main".
    if (target && view->label() != *target && view->window_label() != *target) continue;
    view->deliver_event(event, payload);
  }
  // These are copies, so a handler that an earlier one unlistens during this round still runs.
  for (const auto& handler : handlers) handler(payload);
}

}  // namespace zuvi::framework

#pragma once

#include "framework/json.h"
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "framework/event_loop.h"
#include "framework/result.h"

namespace zuvi::framework {

class WindowManager;

// Named events between the shell and its pages.
//
// Pages register interest through the bridge (the invoke router calls `page_listen` /
// `page_unlisten` for them); an event reaches only the web views that listen to it. C++ code
// listens with `listen`.
//
// Thread rules: every member may be called from any thread. Delivery always happens on the main
// thread: at once when the caller is on it, otherwise posted. Native handlers run on the main
// thread too, outside the bus's lock (a handler may emit or unlisten).
class EventBus {
public:
  using NativeHandler = std::function<void(const OutJson& payload)>;

  EventBus(EventLoop& loop, WindowManager& windows);
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // Non-empty, only ASCII letters, digits and "-", "/", ":", "_".
  static bool is_valid_event_name(std::string_view name);

  // To every listening web view and every native listener. Fails only on a bad name.
  Result<void> emit(const std::string& event, OutJson payload);
  // To the listening web view whose label, or whose window's label, is `target`.
  Result<void> emit_to(const std::string& target, const std::string& event, OutJson payload);

  std::uint64_t listen(const std::string& event, NativeHandler handler);
  void unlisten(std::uint64_t id);

  // `handler_id` is the page's own number for its handler; it is unique per web view.
  Result<void> page_listen(const std::string& web_view_label, const std::string& event, std::uint64_t handler_id);
  void page_unlisten(const std::string& web_view_label, const std::string& event, std::uint64_t handler_id);
  // Drops every page listener of a web view; backends call it when a view starts loading a
  // new page or is destroyed.
  void forget_web_view(const std::string& web_view_label);

  bool page_listens(const std::string& web_view_label, const std::string& event) const;

private:
  struct Shared;
  void deliver(std::optional<std::string> target, std::string event, OutJson payload);
  static void deliver_now(Shared& shared, const std::optional<std::string>& target, const std::string& event,
                          const OutJson& payload);

  EventLoop& loop_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zuvi::framework

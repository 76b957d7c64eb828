#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/event_loop.h"

namespace zuvi::platform::gtk {

// The main loop on gtk_main. Closures posted from any thread go into one queue that a single
// idle source drains, so per-thread order holds (separate idle sources do not promise that).
class GtkEventLoop final : public framework::EventLoop {
public:
  GtkEventLoop();
  ~GtkEventLoop() override;

  bool post(Task task) override;
  bool is_main_thread() const override;
  void request_exit(int code) override;
  int run() override;
  bool exited() const override;
  void set_run_event_handler(RunEventHandler handler) override;

private:
  static int drain(void* self);
  void fire(framework::RunEvent event);
  void finish_exit(int code);

  mutable std::mutex mutex_;
  std::deque<Task> queue_;
  unsigned wakeup_source_ = 0;  // pending idle source id, 0 when none
  bool exit_requested_ = false;
  bool exited_ = false;
  bool running_ = false;
  std::optional<int> exit_code_;
  std::thread::id main_thread_;
  RunEventHandler run_event_handler_;
};

}  // namespace zuvi::platform::gtk

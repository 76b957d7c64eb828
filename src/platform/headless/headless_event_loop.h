#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/event_loop.h"

namespace zuvi::platform::headless {

// An in-memory main loop for tests and the headless build. Tests pump it explicitly with
// `run_until_idle` or `run_for` from the test's own thread, which is then the main thread;
// `run` blocks until exit like a real UI loop.
class HeadlessEventLoop final : public framework::EventLoop {
public:
  HeadlessEventLoop();

  bool post(Task task) override;
  bool is_main_thread() const override;
  void request_exit(int code) override;
  int run() override;
  bool exited() const override;
  void set_run_event_handler(RunEventHandler handler) override;

  // Runs queued closures (including ones they post) until the queue is empty or the loop
  // exits. Returns how many ran.
  std::size_t run_until_idle();

  // Runs closures as they arrive for `duration`, or until `done` holds or the loop exits.
  void run_for(std::chrono::milliseconds duration, const std::function<bool()>& done = {});

  std::optional<int> exit_code() const;

private:
  // Pops and runs one closure; false when none was ready within `wait`.
  bool run_one(std::chrono::milliseconds wait);
  void become_main_thread();
  void fire(framework::RunEvent event);
  void finish_exit(int code);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool exited_ = false;
  bool exit_requested_ = false;
  bool ready_fired_ = false;
  std::optional<int> exit_code_;
  std::thread::id main_thread_;
  RunEventHandler run_event_handler_;
};

}  // namespace zuvi::platform::headless

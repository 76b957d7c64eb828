/*
 * Runs posted closures in order on whichever thread pumps the loop. Posting and exit requests may
 * come from other threads and share one mutex with the queue and the exit state; closures and
 * run-event handlers are called with that mutex released, so they can call back into the loop.
 * Exit is itself a queued closure, which ends the loop when its turn comes.
 */
#include "platform/headless/headless_event_loop.h"

namespace zuvi::platform::headless {

using framework::RunEvent;

HeadlessEventLoop::HeadlessEventLoop() : main_thread_(std::this_thread::get_id()) {}

bool HeadlessEventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (exited_) return false;  // `task` is destroyed unrun when it leaves this scope
    queue_.push_back(std::move(task));
  }
  wake_.notify_all();
  return true;
}

bool HeadlessEventLoop::is_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

void HeadlessEventLoop::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (exited_ || exit_requested_) return;
    exit_requested_ = true;
    // The exit runs on the main thread after what is already queued, like a real UI loop.
    queue_.push_back([this, code] { finish_exit(code); });
  }
  wake_.notify_all();
}

void HeadlessEventLoop::finish_exit(int code) {
  // Both events fire while exited_ is still false, so a handler can still post, but what it posts
  // lands in the queue that is dropped below.
  fire(RunEvent::ExitRequested);
  fire(RunEvent::Exit);
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    exited_ = true;
    exit_code_ = code;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Destroy left-over closures outside the lock: their captures may post again.
}

int HeadlessEventLoop::run() {
  become_main_thread();
  while (!exited()) run_one(std::chrono::milliseconds(100));
  return exit_code().value_or(0);
}

bool HeadlessEventLoop::exited() const {
  std::lock_guard lock(mutex_);
  return exited_;
}

void HeadlessEventLoop::set_run_event_handler(RunEventHandler handler) {
  std::lock_guard lock(mutex_);
  run_event_handler_ = std::move(handler);
}

std::size_t HeadlessEventLoop::run_until_idle() {
  become_main_thread();
  std::size_t ran = 0;
  while (run_one(std::chrono::milliseconds(0))) ++ran;
  return ran;
}

void HeadlessEventLoop::run_for(std::chrono::milliseconds duration, const std::function<bool()>& done) {
  become_main_thread();
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (!exited() && !(done && done())) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // Waits in slices of at most 10 ms so that `done` is checked again even when nothing is
    // posted; with 4 ms left, the slice is 4 ms.
    run_one(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                     std::chrono::milliseconds(10)));
  }
}

std::optional<int> HeadlessEventLoop::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

bool HeadlessEventLoop::run_one(std::chrono::milliseconds wait) {
  Task task;
  {
    std::unique_lock lock(mutex_);
    if (queue_.empty() && wait.count() > 0) {
      wake_.wait_for(lock, wait, [this] { return !queue_.empty() || exited_; });
    }
    if (queue_.empty() || exited_) return false;
    // Taken off the queue before it runs, so a closure that pumps the loop itself does not meet
    // itself again.
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  task();
  return true;
}

void HeadlessEventLoop::become_main_thread() {
  bool fire_ready = false;
  {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
    // Read and set under one lock, so Ready fires once, on the first pump, however often the loop
    // is pumped later.
    fire_ready = !ready_fired_;
    ready_fired_ = true;
  }
  if (fire_ready) fire(RunEvent::Ready);
}

void HeadlessEventLoop::fire(RunEvent event) {
  RunEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Calls a copy, so the handler may replace itself through set_run_event_handler without a
    // deadlock.
    handler = run_event_handler_;
  }
  if (handler) handler(event);
}

}  // namespace zuvi::platform::headless

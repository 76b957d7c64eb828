#include "platform/gtk/gtk_event_loop.h"

#include <gtk/gtk.h>

namespace zuvi::platform::gtk {

using framework::RunEvent;

GtkEventLoop::GtkEventLoop() : main_thread_(std::this_thread::get_id()) {}

GtkEventLoop::~GtkEventLoop() {
  // A wakeup still pending would call into a dead object.
  std::lock_guard lock(mutex_);
  if (wakeup_source_) g_source_remove(wakeup_source_);
}

bool GtkEventLoop::post(Task task) {
  std::lock_guard lock(mutex_);
  if (exited_) return false;
  queue_.push_back(std::move(task));
  // g_idle_add is safe from any thread: it attaches to the default main context and wakes it.
  if (!wakeup_source_) wakeup_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkEventLoop::drain, this, nullptr);
  return true;
}

int GtkEventLoop::drain(void* self_ptr) {
  auto* self = static_cast<GtkEventLoop*>(self_ptr);
  // Run what is queued now; closures posted meanwhile wait for the next wakeup, so input and
  // drawing get their turn between batches.
  std::deque<Task> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queue_);
    self->wakeup_source_ = 0;
  }
  for (auto& task : batch) {
    if (self->exited()) break;
    task();
  }
  return G_SOURCE_REMOVE;
}

bool GtkEventLoop::is_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

void GtkEventLoop::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (exited_ || exit_requested_) return;
    exit_requested_ = true;
  }
  post([this, code] { finish_exit(code); });
}

void GtkEventLoop::finish_exit(int code) {
  fire(RunEvent::ExitRequested);
  fire(RunEvent::Exit);
  std::deque<Task> dropped;
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    exited_ = true;
    exit_code_ = code;
    dropped.swap(queue_);
    running = running_;
  }
  if (running) gtk_main_quit();
}

int GtkEventLoop::run() {
  {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
    running_ = true;
  }
  post([this] { fire(RunEvent::Ready); });
  if (!exited()) gtk_main();
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  return exit_code_.value_or(0);
}

bool GtkEventLoop::exited() const {
  std::lock_guard lock(mutex_);
  return exited_;
}

void GtkEventLoop::set_run_event_handler(RunEventHandler handler) {
  std::lock_guard lock(mutex_);
  run_event_handler_ = std::move(handler);
}

void GtkEventLoop::fire(RunEvent event) {
  RunEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = run_event_handler_;
  }
  if (handler) handler(event);
}

}  // namespace zuvi::platform::gtk

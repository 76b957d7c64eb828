#include "framework/process/process_events.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace zuvi::framework {

ProcessEvents::ProcessEvents() = default;

std::optional<ProcessEvent> ProcessEvents::take_locked() {
  if (queue_.empty()) return std::nullopt;
  ProcessEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

Task<std::optional<ProcessEvent>> ProcessEvents::next() {
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    std::shared_ptr<Doorbell> doorbell;
    {
      std::lock_guard lock(mutex_);
      if (auto event = take_locked()) co_return event;
      if (finished_) co_return std::nullopt;
      // One token is enough: the waiter re-checks the queue after every wake-up.
      doorbell_ = std::make_shared<Doorbell>(executor, 1);
      doorbell = doorbell_;
    }
    // The doorbell holds the waiter's executor: it lives only for this wait (an abort may also
    // end the wait by throwing), so an event stream that outlives its reader's task runtime (the
    // watcher thread keeps it until the child ends) holds nothing of that runtime.
    struct Unhang {
      ProcessEvents& events;
      const std::shared_ptr<Doorbell>& doorbell;
      ~Unhang() {
        std::lock_guard lock(events.mutex_);
        if (events.doorbell_ == doorbell) events.doorbell_.reset();
      }
    } unhang{*this, doorbell};
    auto [error, unused] = co_await doorbell->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    (void)unused;
    // Nothing closes the doorbell: an error is the task's abort cancelling the wait.
    if (error) throw asio::system_error(asio::error::operation_aborted);
  }
}

std::optional<ProcessEvent> ProcessEvents::next_blocking(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return !queue_.empty() || finished_; });
  return take_locked();
}

bool ProcessEvents::ended() const {
  std::lock_guard lock(mutex_);
  return finished_ && queue_.empty();
}

void ProcessEvents::push(ProcessEvent event) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  queue_.push_back(std::move(event));
  if (doorbell_) doorbell_->try_send(asio::error_code{}, 0);
  changed_.notify_all();
}

void ProcessEvents::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  if (doorbell_) doorbell_->try_send(asio::error_code{}, 0);
  changed_.notify_all();
}

}  // namespace zuvi::framework

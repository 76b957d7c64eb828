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

ProcessEvents::Doorbell& ProcessEvents::doorbell_for(const asio::any_io_executor& executor) {
  // One token is enough: the waiter re-checks the queue after every wake-up.
  if (!doorbell_) doorbell_ = std::make_unique<Doorbell>(executor, 1);
  return *doorbell_;
}

Task<std::optional<ProcessEvent>> ProcessEvents::next() {
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    Doorbell* doorbell = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (auto event = take_locked()) co_return event;
      if (finished_) co_return std::nullopt;
      doorbell = &doorbell_for(executor);
    }
    auto [error, unused] = co_await doorbell->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    (void)unused;
    if (error == asio::error::operation_aborted) throw asio::system_error(error);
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

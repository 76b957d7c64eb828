/*
 * Runs coroutines on worker threads, each on its own strand, and tracks them until they end. spawn
 * registers a shared state, which the returned handle uses to abort the task and the completion
 * handler uses to mark it finished. shutdown relies on that register: it aborts what is running
 * and waits while the workers still turn, and only then stops them.
 */
#include "framework/task_runtime.h"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace zuvi::framework {

std::string describe_exception(std::exception_ptr error) {
  try {
    // Rethrowing is the way to reach the exception's type; a null pointer falls through to the
    // fixed text.
    if (error) std::rethrow_exception(error);
    return "unknown error";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void AbortHandle::abort() const {
  if (!state_ || state_->finished.load()) return;
  // Set before the signal is posted, so the completion handler already sees it when the
  // cancellation surfaces as an exception.
  state_->aborted = true;
  // The signal is only touched on the task's own strand, never concurrently with the task.
  asio::post(state_->strand, [state = state_] {
    // The task may have ended between the post and this run, hence the second check.
    if (!state->finished.load()) state->signal.emit(asio::cancellation_type::all);
  });
}

bool AbortHandle::finished() const { return !state_ || state_->finished.load(); }

bool AbortHandle::aborted() const { return state_ && state_->aborted.load(); }

TaskRuntime::TaskRuntime(unsigned workers, unsigned blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(blocking_threads == 0 ? 1 : blocking_threads) {
  if (workers == 0) workers = 1;
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { io_.run(); });
}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::shutdown(std::chrono::milliseconds grace) {
  // Only the first call does the work, so the destructor after an explicit shutdown does nothing.
  // It must not run on a worker, which would then join itself.
  if (stopped_.exchange(true)) return;
  abort_running_tasks(grace);
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  blocking_.stop();
  blocking_.join();
}

void TaskRuntime::abort_running_tasks(std::chrono::milliseconds grace) {
  std::vector<std::shared_ptr<AbortHandle::State>> running;
  {
    std::lock_guard lock(running_mutex_);
    for (const auto& [id, weak] : running_) {
      if (auto state = weak.lock()) running.push_back(std::move(state));
    }
  }
  for (auto& state : running) AbortHandle(state).abort();
  // These strong references would keep the entries from expiring and make the wait below last the
  // full grace.
  running.clear();
  std::unique_lock lock(running_mutex_);
  running_changed_.wait_for(lock, grace, [&] {
    return std::all_of(running_.begin(), running_.end(), [](const auto& entry) { return entry.second.expired(); });
  });
}

AbortHandle TaskRuntime::spawn(Task<void> task, std::function<void(const std::string&)> on_error) {
  auto state = std::make_shared<AbortHandle::State>(asio::make_strand(io_));
  std::uint64_t id;
  {
    std::lock_guard lock(running_mutex_);
    id = next_task_++;
    // Registered before the task starts, so a task that ends at once still finds its entry to
    // erase.
    running_.emplace(id, state);
  }
  asio::co_spawn(state->strand, std::move(task),
                 asio::bind_cancellation_slot(
                     state->signal.slot(),
                     [this, id, state, on_error = std::move(on_error)](std::exception_ptr error) {
                       // The bookkeeping precedes the error report, so finished() can be true
                       // while on_error is still running.
                       state->finished = true;
                       {
                         std::lock_guard lock(running_mutex_);
                         running_.erase(id);
                       }
                       running_changed_.notify_all();
                       if (!error) return;
                       const std::string text = describe_exception(error);
                       // An abort that surfaces as operation_aborted is the expected way to end.
                       if (state->aborted.load()) return;
                       if (on_error) {
                         on_error(text);
                       } else {
                         std::fprintf(stderr, "[zuvi-desktop] task failed: %s\n", text.c_str());
                       }
                     }));
  return AbortHandle(std::move(state));
}

Task<void> TaskRuntime::sleep(std::chrono::steady_clock::duration duration) {
  // The timer takes the task's own executor, so its completion runs on the task's strand.
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace zuvi::framework

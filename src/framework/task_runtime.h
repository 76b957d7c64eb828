#pragma once

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace zuvi::framework {

template <typename T>
using Task = asio::awaitable<T>;

// Text of the exception in flight, for turning failures into error answers.
std::string describe_exception(std::exception_ptr error);

// Cancels a task started with `TaskRuntime::spawn`. Copyable; all copies control the same task.
// `abort` may be called from any thread, any number of times; the task ends at its next
// suspension point (a timer, a channel, socket I/O, a blocking job's completion).
class AbortHandle {
public:
  AbortHandle() = default;
  void abort() const;
  bool finished() const;
  bool aborted() const;

private:
  friend class TaskRuntime;
  struct State {
    asio::strand<asio::io_context::executor_type> strand;
    asio::cancellation_signal signal;
    std::atomic<bool> finished{false};
    std::atomic<bool> aborted{false};
    explicit State(asio::strand<asio::io_context::executor_type> s) : strand(std::move(s)) {}
  };
  explicit AbortHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Worker threads for asynchronous commands and service tasks, plus a separate blocking pool
// for file, dialog, clipboard and probe work so slow I/O never starves the async workers.
class TaskRuntime {
public:
  explicit TaskRuntime(unsigned workers = 2, unsigned blocking_threads = 8);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  asio::io_context& context() { return io_; }
  asio::io_context::executor_type executor() { return io_.get_executor(); }

  // Starts `task` on its own strand. An exception that escapes the task is reported to
  // `on_error` (default: one line on standard error) and never ends the process.
  AbortHandle spawn(Task<void> task, std::function<void(const std::string&)> on_error = {});

  // Runs `job` on the blocking pool and calls `done` there with its value or error text.
  template <typename Fn, typename R = std::invoke_result_t<Fn>>
  void submit_blocking(Fn job, std::function<void(std::expected<R, std::string>)> done) {
    asio::post(blocking_, [job = std::move(job), done = std::move(done)]() mutable {
      done(capture(job));
    });
  }

  // Awaits `job` run on the blocking pool; an exception inside it comes back as error text.
  template <typename Fn, typename R = std::invoke_result_t<Fn>>
  Task<std::expected<R, std::string>> run_blocking(Fn job) {
    // The entry is a named local: GCC 12 miscompiles a capturing lambda that is a temporary
    // inside a co_await expression (captured strings keep pointing into this frame).
    auto entry = [job = std::move(job)]() mutable -> Task<std::expected<R, std::string>> {
      co_return capture(job);
    };
    auto outcome = co_await asio::co_spawn(blocking_.get_executor(), std::move(entry), asio::use_awaitable);
    co_return outcome;
  }

  // Sleeps inside a task; throws `asio::system_error` (operation_aborted) when the task is aborted.
  static Task<void> sleep(std::chrono::steady_clock::duration duration);

  // Aborts every running task and gives them `grace` to end (so none stays suspended on a
  // channel or stream that outlives the runtime), then stops both pools and joins their
  // threads; what is still pending is destroyed unrun. Idempotent.
  void shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

private:
  template <typename Fn, typename R = std::invoke_result_t<Fn>>
  static std::expected<R, std::string> capture(Fn& job) {
    try {
      if constexpr (std::is_void_v<R>) {
        job();
        return {};
      } else {
        return job();
      }
    } catch (...) {
      return std::unexpected(describe_exception(std::current_exception()));
    }
  }

  void abort_running_tasks(std::chrono::milliseconds grace);

  // Tasks started and not yet ended, by start number; an expired entry is a task whose frame
  // was destroyed without ending (it counts as ended).
  std::mutex running_mutex_;
  std::condition_variable running_changed_;
  std::unordered_map<std::uint64_t, std::weak_ptr<AbortHandle::State>> running_;
  std::uint64_t next_task_ = 0;

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> workers_;
  asio::thread_pool blocking_;
  std::atomic<bool> stopped_{false};
};

}  // namespace zuvi::framework

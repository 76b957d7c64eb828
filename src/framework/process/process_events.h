#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "framework/task_runtime.h"

namespace zuvi::framework {

// One line the child wrote, without its line break (bytes as written, not decoded).
struct StdoutLine {
  std::string bytes;
};
struct StderrLine {
  std::string bytes;
};
// A failure of the process facility while watching the child (the child may still run).
struct ProcessError {
  std::string message;
};
// The child ended: its exit code when it exited, the signal when a signal killed it.
struct ProcessTerminated {
  std::optional<std::int32_t> code;
  std::optional<std::int32_t> signal;
};

using ProcessEvent = std::variant<StdoutLine, StderrLine, ProcessError, ProcessTerminated>;

// The ordered events of one child. Exactly one consumer reads them; the stream ends after the
// termination (no event follows it).
//
// Thread rules: `push` and `finish` come from the watcher thread; `next` (from a task) and
// `next_blocking` may be called from any one thread at a time.
class ProcessEvents {
public:
  ProcessEvents();

  // Awaits the next event; none once the stream has ended. Ends early when the task is aborted.
  Task<std::optional<ProcessEvent>> next();
  // Waits at most `limit` for the next event; none on time-out or at the end of the stream.
  std::optional<ProcessEvent> next_blocking(std::chrono::milliseconds limit);
  bool ended() const;

  void push(ProcessEvent event);
  void finish();

private:
  using Doorbell = asio::experimental::concurrent_channel<void(asio::error_code, int)>;  // the int is unused

  std::optional<ProcessEvent> take_locked();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ProcessEvent> queue_;
  bool finished_ = false;
  std::shared_ptr<Doorbell> doorbell_;  // only while a reader waits
};

}  // namespace zuvi::framework

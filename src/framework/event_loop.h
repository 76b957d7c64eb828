#pragma once

#include <functional>
#include <memory>

namespace zuvi::framework {

// What the application is told about its own life cycle, in this order.
enum class RunEvent {
  Ready,          // the loop is about to run its first closure
  ExitRequested,  // something asked the application to end; the loop still runs
  Exit,           // the loop is ending; nothing posted from now on will run
};

// The main (UI) thread. Window work, hooks and synchronous commands run here; every other
// thread hands work to it with `post`.
//
// Thread rules: `post` and `request_exit` may be called from any thread. Closures run one at a
// time on the main thread in the order they were posted from any single thread. After the loop
// has exited, `post` returns false and the closure is destroyed without running.
class EventLoop {
public:
  using Task = std::function<void()>;
  using RunEventHandler = std::function<void(RunEvent)>;

  virtual ~EventLoop() = default;

  virtual bool post(Task task) = 0;
  virtual bool is_main_thread() const = 0;

  // Asks the loop to end with `code`: the run-event handler sees ExitRequested, then Exit,
  // and `run` returns `code`.
  virtual void request_exit(int code) = 0;

  // Runs on the calling thread (which becomes the main thread) until exit; returns the exit code.
  virtual int run() = 0;

  virtual bool exited() const = 0;

  // Installed before `run`; called on the main thread.
  virtual void set_run_event_handler(RunEventHandler handler) = 0;
};

}  // namespace zuvi::framework

#include <gtest/gtest.h>

#include <asio/use_awaitable.hpp>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "framework/one_shot.h"
#include "framework/process/process_events.h"
#include "framework/task_runtime.h"

using namespace std::chrono_literals;
using zuvi::framework::OneShot;
using zuvi::framework::Task;
using zuvi::framework::TaskRuntime;

namespace {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST(TaskRuntime, AbortEndsATaskWaitingOnALongTimerPromptly) {
  TaskRuntime runtime;
  // Without a working abort each attempt would take the full 10 s. The fastest of three must
  // end within 50 ms; the others only bound scheduling noise on a loaded machine.
  auto fastest = std::chrono::steady_clock::duration::max();
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::atomic<bool> reached_end{false};
    std::atomic<bool> started{false};
    // A coroutine lambda's captures live in the lambda object, so the lambda must outlive the task.
    auto body = [&]() -> Task<void> {
      started = true;
      co_await TaskRuntime::sleep(10s);
      reached_end = true;
    };
    auto handle = runtime.spawn(body());
    ASSERT_TRUE(wait_until([&] { return started.load(); }, 2000ms));

    const auto before = std::chrono::steady_clock::now();
    handle.abort();
    ASSERT_TRUE(wait_until([&] { return handle.finished(); }, 2000ms));
    fastest = std::min(fastest, std::chrono::steady_clock::now() - before);
    EXPECT_FALSE(reached_end.load());
    EXPECT_TRUE(handle.aborted());
    handle.abort();  // aborting a finished task is harmless
  }
  EXPECT_LT(fastest, 50ms);
}

TEST(TaskRuntime, BlockingJobFailuresComeBackAsErrorText) {
  TaskRuntime runtime;
  std::promise<std::string> outcome;
  auto body = [&]() -> Task<void> {
    auto failed = co_await runtime.run_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
    auto fine = co_await runtime.run_blocking([] { return 41 + 1; });
    outcome.set_value((failed ? std::string("no error") : failed.error()) + "|" +
                      (fine ? std::to_string(*fine) : fine.error()));
  };
  runtime.spawn(body());
  auto future = outcome.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get(), "disk on fire|42");

  std::promise<std::string> callback;
  runtime.submit_blocking([]() -> void { throw std::logic_error("bad input"); },
                          std::function<void(std::expected<void, std::string>)>(
                              [&](std::expected<void, std::string> r) {
                                callback.set_value(r ? "ok" : r.error());
                              }));
  auto cb = callback.get_future();
  ASSERT_EQ(cb.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(cb.get(), "bad input");
}

TEST(TaskRuntime, EscapedTaskExceptionIsReportedNotFatal) {
  TaskRuntime runtime;
  std::promise<std::string> reported;
  runtime.spawn([]() -> Task<void> {
    co_await TaskRuntime::sleep(1ms);
    throw std::runtime_error("boom");
  }(), [&](const std::string& text) { reported.set_value(text); });
  auto future = reported.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get(), "boom");
}

TEST(OneShot, DeliversAcrossThreadsAndReportsADroppedSender) {
  TaskRuntime runtime;
  std::promise<std::string> got;
  auto receive_into = [](OneShot<int>::Receiver rx, std::promise<std::string>& out) -> Task<void> {
    auto value = co_await rx.receive();
    out.set_value(value ? std::to_string(*value) : value.error());
  };
  auto [tx, rx] = OneShot<int>::make(runtime.executor());
  runtime.spawn(receive_into(std::move(rx), got));
  std::thread([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send(7)); }).join();
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(f.get(), "7");

  std::promise<std::string> dropped;
  {
    auto [tx2, rx2] = OneShot<int>::make(runtime.executor());
    runtime.spawn(receive_into(std::move(rx2), dropped));
  }  // tx2 dropped here
  auto d = dropped.get_future();
  ASSERT_EQ(d.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(d.get(), "sender dropped");
}

// A blocking job that owns short strings (kept inline in the string object) must get them
// intact and free them cleanly: a miscompiled capture would leave them pointing into a
// coroutine frame, which the sanitizer build reports as a bad free.
TEST(TaskRuntime, BlockingJobsKeepTheirCapturedStrings) {
  TaskRuntime runtime;
  std::promise<std::string> seen;
  auto body = [&]() -> Task<void> {
    std::string first = "short";
    std::string second = "also short";
    auto job = [first = std::move(first), second = std::move(second)] { return first + "/" + second; };
    auto outcome = co_await runtime.run_blocking(std::move(job));
    seen.set_value(outcome.value_or("failed"));
  };
  runtime.spawn(body());
  EXPECT_EQ(seen.get_future().get(), "short/also short");
}

// A child's event stream lives on its watcher thread until the child ends, which may be after
// the shell's task runtime has gone. Shutting the runtime down ends the task waiting on the
// stream, and later events then reach nothing of the runtime (under the sanitizers a late
// event used to wake a waiter on a freed runtime).
TEST(TaskRuntime, ShutdownEndsATaskWaitingOnAChildsEventsThatOutliveIt) {
  auto events = std::make_shared<zuvi::framework::ProcessEvents>();
  std::atomic<bool> waiting{false};
  std::atomic<bool> got_event{false};
  auto body = [&]() -> Task<void> {
    waiting = true;
    auto event = co_await events->next();
    got_event = event.has_value();
  };
  {
    TaskRuntime runtime;
    auto handle = runtime.spawn(body());
    ASSERT_TRUE(wait_until([&] { return waiting.load(); }, 2000ms));
    std::this_thread::sleep_for(20ms);  // let the task suspend on the stream
    const auto before = std::chrono::steady_clock::now();
    runtime.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms) << "the waiting task did not take the abort";
    EXPECT_TRUE(handle.finished());
    EXPECT_TRUE(handle.aborted());
  }
  events->push(zuvi::framework::StdoutLine{"late line"});
  events->finish();
  events.reset();
  EXPECT_FALSE(got_event.load());
}

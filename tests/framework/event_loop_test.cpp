/*
 * Checks how the headless event loop accepts closures from other threads and how it ends. Posted
 * closures must all run on the main thread, in the order each thread posted them, and an exit must
 * report its run events once, return the first exit code and refuse later posts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/headless/headless_event_loop.h"

using zuvi::framework::RunEvent;
using zuvi::platform::headless::HeadlessEventLoop;

TEST(HeadlessEventLoop, ClosuresFromManyThreadsRunOnMainThreadInPerThreadOrder) {
  HeadlessEventLoop loop;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 125;  // 1,000 closures in all
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> off_main{0};
  std::atomic<int> ran{0};

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        ASSERT_TRUE(loop.post([&, t, i] {
          if (!loop.is_main_thread()) ++off_main;
          seen[t].push_back(i);  // only the main thread touches `seen`
          ++ran;
        }));
      }
    });
  }
  // Pumping starts while the posters are still posting, so posting and running overlap. The wait
  // ends at 8 * 125 = 1000 closures or after ten seconds, whichever comes first.
  loop.run_for(std::chrono::seconds(10), [&] { return ran.load() == kThreads * kPerThread; });
  for (auto& poster : posters) poster.join();
  loop.run_until_idle();

  EXPECT_EQ(ran.load(), kThreads * kPerThread);
  EXPECT_EQ(off_main.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(HeadlessEventLoop, ExitFiresRunEventsThenRefusesAndDestroysLatePosts) {
  HeadlessEventLoop loop;
  std::vector<RunEvent> events;
  loop.set_run_event_handler([&](RunEvent event) { events.push_back(event); });

  bool queued_before_exit_ran = false;
  loop.post([&] { queued_before_exit_ran = true; });
  // The closure posted above is ahead of the exit in the queue, so it must still run.
  loop.request_exit(3);
  loop.request_exit(4);  // a second request changes nothing

  std::thread runner;
  int code = -1;
  runner = std::thread([&] { code = loop.run(); });
  runner.join();

  EXPECT_TRUE(queued_before_exit_ran);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(events, (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested, RunEvent::Exit}));

  auto witness = std::make_shared<int>(0);
  std::weak_ptr<int> alive = witness;
  bool ran = false;
  // The closure holds the only strong reference, so the weak pointer expires only if the refused
  // closure is really destroyed and not kept in a queue.
  EXPECT_FALSE(loop.post([w = std::move(witness), &ran] { ran = true; }));
  EXPECT_TRUE(alive.expired()) << "a refused closure must be destroyed";
  loop.run_until_idle();
  EXPECT_FALSE(ran);
}

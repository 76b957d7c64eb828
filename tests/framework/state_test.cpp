/*
 * Checks three small building blocks: a registry holding one value per type, a guarded value that
 * refuses use after a holder threw, and a clock moved by hand. The first two are also used from a
 * second thread, which is joined before its results are read.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/clock.h"
#include "framework/guarded.h"
#include "framework/state_registry.h"

using zuvi::framework::Guarded;
using zuvi::framework::ManualClock;
using zuvi::framework::StateRegistry;

namespace {
struct RegisteredState {
  int value = 5;
};
struct NeverRegistered {};
}  // namespace

TEST(StateRegistry, RegistersOnceAndFetchesByTypeFromAnyThread) {
  StateRegistry registry;
  EXPECT_TRUE(registry.manage<RegisteredState>());
  EXPECT_FALSE(registry.manage<RegisteredState>(RegisteredState{9}));  // the first value stays
  int seen = 0;
  std::thread([&] { seen = registry.state<RegisteredState>().value; }).join();
  EXPECT_EQ(seen, 5);
}

TEST(StateRegistryDeathTest, FetchingAnUnregisteredTypeEndsTheProcess) {
  StateRegistry registry;
  // The pattern escapes the parentheses, and its ".*" leaves room for the namespace in front of
  // the type name.
  EXPECT_DEATH(registry.state<NeverRegistered>(),
               "state\\(\\) called before manage\\(\\) for .*NeverRegistered");
}

TEST(Guarded, AHolderThatThrowsPoisonsTheGroupForEveryLaterUser) {
  Guarded<std::vector<int>> group(std::vector<int>{1});
  // The exception must still reach the caller; poisoning is a lasting side effect and does not
  // replace it.
  EXPECT_THROW(group.with([](std::vector<int>& v) {
    v.push_back(2);
    throw std::runtime_error("holder failed");
  }),
               std::runtime_error);

  EXPECT_TRUE(group.poisoned());
  std::vector<bool> fallbacks;
  // Once poisoned, get, set and with each return an empty result instead of throwing, on other
  // threads too.
  std::thread([&] {
    fallbacks.push_back(!group.get().has_value());
    fallbacks.push_back(!group.set({}).has_value());
    fallbacks.push_back(!group.with([](std::vector<int>& v) { return v.size(); }).has_value());
  }).join();
  EXPECT_EQ(fallbacks, (std::vector<bool>{true, true, true}));
}

TEST(Guarded, CopiesInAndOut) {
  Guarded<std::string> group;
  ASSERT_TRUE(group.set("a"));
  auto copy = group.get();
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, "a");
  // The closure gets the stored string itself, not the copy taken above.
  EXPECT_EQ(*group.with([](std::string& s) { return s += "b"; }), "ab");
}

TEST(ManualClock, MovesOnlyWhenAdvanced) {
  ManualClock clock(1000);
  const auto start = clock.steady_now();
  EXPECT_EQ(clock.wall_ms(), 1000);
  clock.advance(std::chrono::milliseconds(250));
  // Both clocks advance by the same step: 1000 + 250 = 1250 on the wall clock, and 250 ms on the
  // steady one.
  EXPECT_EQ(clock.wall_ms(), 1250);
  EXPECT_EQ(clock.steady_now() - start, std::chrono::milliseconds(250));
}

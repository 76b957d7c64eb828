/*
 * Checks the shared runtime state through its guarded slots: which slot a service name finds, what
 * a fresh state reports, and what readers get once a slot is poisoned. Slots are reached through
 * get, set and with, whose results report whether the access worked. The JSON expectations compare
 * whole dumps, so the order of the keys counts as well as their values.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "framework/state_registry.h"
#include "state/runtime_state.h"

using namespace zuvi::state;

TEST(DesktopRuntimeState, StatusSlotLookupIsByExactName) {
  DesktopRuntimeState state;
  struct Case {
    const char* name;
    Guarded<ServiceStatusSlot>* expected;
  };
  const Case cases[] = {
      {"zuvi-account", &state.account_status},     {"zuvi-server", &state.server_status},
      {"zuvi-marketplace", &state.marketplace_status}, {"zuvi-engine", &state.engine_status},
      {"zuvi-daemon", &state.daemon_status},       {"Zuvi-daemon", nullptr},
      {"zuvi-daemon ", nullptr},                   {"", nullptr},
  };
  // Pointers are compared, so the lookup must return the slot inside this very state; another case
  // or a trailing space gives null.
  for (const auto& c : cases) EXPECT_EQ(status_slot_for(state, c.name), c.expected) << c.name;
}

TEST(DesktopRuntimeState, DefaultIsEmptyAndRecordsReportTheirInitialForm) {
  zuvi::framework::StateRegistry registry;
  ASSERT_TRUE(registry.manage<DesktopRuntimeState>());
  ASSERT_TRUE(registry.manage<ShellBrowserArguments>());
  auto& state = registry.state<DesktopRuntimeState>();
  EXPECT_FALSE(registry.state<ShellBrowserArguments>().value.has_value());
  EXPECT_FALSE(state.quitting.load());
  EXPECT_EQ(state.engine_instance.load(), 0u);
  EXPECT_FALSE(state.daemon_url.get()->has_value());

  auto update = state.update_slot.get();
  ASSERT_TRUE(update);
  EXPECT_EQ(to_json(update_status_snapshot(*update)).dump(),
            R"({"status":"idle","version":null,"downloaded":null,"total":null,"message":null,"pending":false})");

  DesktopServiceStatus status{"zuvi-engine", "AI Engine", true, true, *state.engine_status.get()};
  EXPECT_EQ(to_json(status).dump(),
            R"({"name":"zuvi-engine","label":"AI Engine","required":true,"local":true,"pid":null,)"
            R"("status":"notStarted","lastMessage":null,"lastError":null,"exitCode":null,"signal":null,"updatedAt":null})");
}

TEST(DesktopRuntimeState, EnginePortFallsBackTo5231WhenEmptyOrPoisoned) {
  DesktopRuntimeState state;
  EXPECT_EQ(current_engine_port(state), 5231);
  ASSERT_TRUE(state.engine_port.set(std::uint16_t{5233}));
  EXPECT_EQ(current_engine_port(state), 5233);
  // Poisoning hides the 5233 stored just before, so the reader returns to the default instead of
  // failing.
  EXPECT_THROW(state.engine_port.with([](auto&) -> void { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_EQ(current_engine_port(state), 5231);
}

TEST(DesktopRuntimeState, TakingAChildOutOfItsSlotAndDroppingItClosesItsStdin) {
  DesktopRuntimeState state;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The slot now owns the write end, which is why the test itself closes only fds[0].
  ASSERT_TRUE(state.daemon_child.set(SidecarChild{nullptr, StdinPipe(fds[1])}));

  // The exchange empties the slot and hands over the child in one guarded step, so the pipe is
  // closed later, by the reset, outside the guard.
  auto taken = state.daemon_child.with([](auto& slot) { return std::exchange(slot, std::nullopt); });
  ASSERT_TRUE(taken && taken->has_value());
  EXPECT_FALSE(state.daemon_child.with([](auto& slot) { return slot.has_value(); }).value());
  taken->reset();  // the write end closes: the reader sees end of file

  char byte;
  // read returns 0 only once no write end is open; if one were left, this call would block instead
  // of failing.
  EXPECT_EQ(::read(fds[0], &byte, 1), 0);
  ::close(fds[0]);
}

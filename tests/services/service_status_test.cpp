/*
 * Drives the status writers against a fresh TestHost and reads the results back from three places:
 * the service's slot, the ring of recent events, and the text or events captured by the host. One
 * writer call can touch several of these, so the tests check them together. Slots and ring live in
 * the host's state, and expected values therefore depend on the order of the calls made earlier in
 * the same test.
 */
#include <gtest/gtest.h>

#include "service_test_support.h"
#include "services/service_status.h"

using namespace zuvi::services;
using namespace zuvi::services::testing;

TEST(ServiceStatus, NeverWrittenSlotSerialisesAsNotStarted) {
  TestHost t;
  const auto list = service_status_list_json(t.state, false);
  ASSERT_EQ(list.size(), 5u);
  // Comparing the dumped text also pins the key order and requires unset values to appear as null
  // instead of being left out.
  EXPECT_EQ(list[3].dump(),
            R"({"name":"zuvi-engine","label":"AI Engine","required":true,"local":true,"pid":null,)"
            R"("status":"notStarted","lastMessage":null,"lastError":null,"exitCode":null,"signal":null,"updatedAt":null})");
  const std::vector<std::string> names = {"zuvi-account", "zuvi-server", "zuvi-marketplace", "zuvi-engine", "zuvi-daemon"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(list[i]["name"], names[i]);
  // Outside the development profile the account service and the server are neither required nor local.
  EXPECT_FALSE(list[0]["required"].get<bool>());
  EXPECT_FALSE(list[1]["local"].get<bool>());
  EXPECT_TRUE(service_status_list_json(t.state, true)[1]["local"].get<bool>());
}

TEST(ServiceStatus, WritersFollowTheirTableAndRecordEvents) {
  TestHost t;
  ServiceHost& h = *t.host;
  // Running and exited come first so that the slot holds pid 41 and exit code 1 by the time
  // starting is written; otherwise the checks on what is kept and what is cleared would prove
  // nothing.
  mark_service_running(h, "zuvi-daemon", 41);
  mark_service_exited(h, "zuvi-daemon", 1, std::nullopt);
  mark_service_starting(h, "zuvi-daemon");
  auto slot = t.slot("zuvi-daemon");
  EXPECT_EQ(slot.status, "starting");
  EXPECT_EQ(slot.pid, 41u);  // the old pid stays until "running" replaces it
  EXPECT_FALSE(slot.exit_code.has_value());
  EXPECT_FALSE(slot.signal.has_value());

  mark_service_exited(h, "zuvi-engine", std::nullopt, std::nullopt);
  mark_service_skipped(h, "zuvi-marketplace", "");
  // An empty message is stored as an empty string, which differs from the unset value of a slot
  // nobody has written.
  EXPECT_EQ(t.slot("zuvi-marketplace").last_message, std::string());
  mark_service_error(h, "not-a-service", "boom");  // no slot, still an event

  const auto events = t.state.recent_events.get().value();
  // Six writer calls give six events in call order: index 1 is the daemon's exit, 3 the engine's
  // exit with neither code nor signal, 5 the unknown service.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].message, "running pid=41");
  EXPECT_EQ(events[1].message, "terminated code=Some(1) signal=None");
  EXPECT_EQ(events[1].level, "warn");
  EXPECT_EQ(events[3].message, "terminated code=None signal=None");
  EXPECT_EQ(events[5].service, "not-a-service");
  EXPECT_EQ(events[5].level, "error");
}

TEST(ServiceStatus, RingKeepsTheNewestEighty) {
  TestHost t;
  // Pushes 0 to 80, one more than the ring holds, so "0" is dropped and "1" becomes the oldest.
  for (int i = 0; i < 81; ++i) push_runtime_event(*t.host, "zuvi-engine", "info", std::to_string(i));
  const auto events = t.state.recent_events.get().value();
  ASSERT_EQ(events.size(), 80u);
  EXPECT_EQ(events.front().message, "1");
  EXPECT_EQ(events.back().message, "80");
}

TEST(ServiceStatus, StepFailureComposesTextAndConsoleLine) {
  TestHost t;
  record_service_step_failure(*t.host, "zuvi-daemon", "install Zuvi CLI", "unable to determine Zuvi home directory");
  EXPECT_EQ(t.slot("zuvi-daemon").last_error, "install Zuvi CLI failed: unable to determine Zuvi home directory");
  // Compares the whole captured error text, so a second line written by the same call would fail
  // here.
  EXPECT_EQ(t.err(), "[zuvi-desktop] zuvi-daemon install Zuvi CLI failed: unable to determine Zuvi home directory\n");
}

TEST(ServiceStatus, FatalEventAddsTheMostTellingCause) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> events;  // (service, message)
    std::optional<std::string> last_error;
    std::string expected;
  };
  const std::string msg = "daemon gave up";
  const std::vector<Case> cases = {
      {"other service's marker is ignored", {{"zuvi-engine", "EACCES here"}}, std::nullopt, msg},
      {"newer matching event wins", {{"zuvi-daemon", "EPERM old"}, {"zuvi-daemon", "Permission denied new"}}, std::nullopt,
       msg + ": Permission denied new"},
      {"upper-case word containing a marker counts", {{"zuvi-daemon", "TRACE line"}}, std::nullopt, msg + ": TRACE line"},
      {"lowercase eacces is no marker", {{"zuvi-daemon", "eacces"}}, std::nullopt, msg},
      {"lastError used without marker", {}, std::string("port busy"), msg + ": port busy"},
      {"lastError equal to message", {}, msg, msg},
      {"blank lastError", {}, std::string(" \t"), msg},
  };
  for (const auto& c : cases) {
    // A new host for each case keeps events and lastError of one case from supplying the cause in
    // the next.
    TestHost t;
    for (const auto& [service, message] : c.events) push_runtime_event(*t.host, service, "info", message);
    // Written straight into the slot, because mark_service_error would also record an event and
    // blur which source supplied the cause.
    if (c.last_error) (void)t.state.daemon_status.with([&](auto& slot) { slot.last_error = c.last_error; });
    emit_service_fatal(*t.host, "zuvi-daemon", "zuvi://daemon-fatal", msg);
    const auto sent = t.events_named("zuvi://daemon-fatal");
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].dump(), nlohmann::ordered_json({{"message", c.expected}}).dump()) << c.what;
  }
}

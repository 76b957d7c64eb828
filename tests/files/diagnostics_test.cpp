/*
 * Runs desktop_diagnostics on a real task runtime with its service list, endpoint check and clock
 * replaced by fakes, then compares the JSON report or the error text it answers. An environment
 * variable selects the profile, while the runtime state supplies addresses and events. The fake
 * endpoint check copies its arguments into a Checked, so a test sees what the command passed on as
 * well as what it reported.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "files/diagnostics.h"
#include "files_test_support.h"

namespace zuvi::files {
namespace {

using testing::ScopedEnv;

struct Checked {
  std::string profile, daemon_url, engine_url;
};

// The returned sources keep a reference to `checked` and a pointer to `clock`, so both must
// outlive the command. The tests declare them as locals and run_command blocks until the answer is
// there.
DiagnosticsSources fake_sources(Checked& checked, const framework::Clock& clock) {
  DiagnosticsSources sources;
  sources.service_status_list = [](state::DesktopRuntimeState&, bool development) {
    std::vector<state::DesktopServiceStatus> list;
    for (const char* name : {"zuvi-account", "zuvi-server", "zuvi-marketplace", "zuvi-engine", "zuvi-daemon"}) {
      // Both flags follow `development`, so the `required` value in the report shows which value
      // the command passed in.
      list.push_back({name, name, development, development, {}});
    }
    return list;
  };
  sources.check_endpoints = [&checked](const state::EnvProfile& profile, const std::string& daemon_url,
                                       const std::string& engine_url) {
    checked = {std::string(profile.name), daemon_url, engine_url};
    auto list = nlohmann::ordered_json::array();
    for (int i = 0; i < 5; ++i) list.push_back({{"name", i}, {"url", i == 0 ? engine_url : daemon_url}});
    return list;
  };
  sources.clock = &clock;
  return sources;
}

TEST(Diagnostics, ReportsTenKeysInOrderWithDefaultsAndTheProfilesOwnName) {
  // The variable says "production" but the report must say "stable", the name the selected profile
  // carries itself.
  ScopedEnv env("ZUVI_DESKTOP_ENV", "production");
  state::DesktopRuntimeState runtime_state;
  ASSERT_TRUE(runtime_state.engine_port.set(std::uint16_t{5233}));
  ASSERT_TRUE(runtime_state.recent_events.set({{1, "zuvi-engine", "info", "started"}}));
  framework::ManualClock clock(1'700'000'000'123);
  Checked checked;
  framework::TaskRuntime runtime;

  const auto report = testing::run_command(runtime, desktop_diagnostics(runtime, runtime_state, fake_sources(checked, clock)));
  ASSERT_TRUE(report) << report.error();
  std::vector<std::string> keys;
  // Walking the items in sequence makes the comparison below cover the order of the keys, not just
  // their presence.
  for (const auto& item : report->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"generatedAt", "environment", "daemonUrl", "engineUrl", "accountBaseUrl",
                                            "zuviServerBaseUrl", "marketplaceUrl", "services", "endpoints",
                                            "recentEvents"}));
  EXPECT_EQ((*report)["generatedAt"], 1'700'000'000'123u);
  EXPECT_EQ((*report)["environment"], "stable");
  // No daemon address was set, so the default port 23478 appears; the engine address is built from
  // the port 5233 stored above.
  EXPECT_EQ((*report)["daemonUrl"], "http://127.0.0.1:23478");
  EXPECT_EQ((*report)["engineUrl"], "http://127.0.0.1:5233");
  EXPECT_EQ(checked.daemon_url, "http://127.0.0.1:23478");
  EXPECT_EQ(checked.engine_url, "http://127.0.0.1:5233");
  EXPECT_EQ((*report)["services"].size(), 5u);
  EXPECT_EQ((*report)["services"][0]["required"], false);  // not the development profile
  EXPECT_EQ((*report)["endpoints"].size(), 5u);
  EXPECT_EQ((*report)["recentEvents"].dump(),
            R"([{"timestamp":1,"service":"zuvi-engine","level":"info","message":"started"}])");
}

TEST(Diagnostics, FailsWithTheProfileTextOrTheEndpointJobsFailure) {
  state::DesktopRuntimeState runtime_state;
  ASSERT_TRUE(runtime_state.daemon_url.set(std::string("http://127.0.0.1:24000")));
  framework::ManualClock clock;
  Checked checked;
  framework::TaskRuntime runtime;
  {
    ScopedEnv env("ZUVI_DESKTOP_ENV", "nowhere");
    // Read while the bad value is still in force, so the expected text comes from the same lookup
    // the command makes.
    const auto expected_error = state::env_profile_from_var().error();
    EXPECT_EQ(testing::error_of(testing::run_command(
                  runtime, desktop_diagnostics(runtime, runtime_state, fake_sources(checked, clock)))),
              expected_error);
  }
  ScopedEnv env("ZUVI_DESKTOP_ENV", "dev");
  auto sources = fake_sources(checked, clock);
  const auto report = testing::run_command(runtime, desktop_diagnostics(runtime, runtime_state, sources));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["daemonUrl"], "http://127.0.0.1:24000");
  EXPECT_EQ(checked.profile, "dev");

  // An exception thrown in the check must come back as an error answer with a prefix, here
  // "endpoint diagnostics failed: " plus "probe crashed".
  sources.check_endpoints = [](const state::EnvProfile&, const std::string&, const std::string&) -> nlohmann::ordered_json {
    throw std::runtime_error("probe crashed");
  };
  EXPECT_EQ(testing::error_of(testing::run_command(runtime, desktop_diagnostics(runtime, runtime_state, sources))),
            "endpoint diagnostics failed: probe crashed");
}

}  // namespace
}  // namespace zuvi::files

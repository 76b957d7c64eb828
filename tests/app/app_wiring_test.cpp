// The executable's own wiring over the headless backend: the command table it builds answers
// the commands that need the other subsystems' sources.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/subsystem_wiring.h"
#include "context/app_context.h"
#include "files_test_support.h"
#include "platform/headless/headless_application.h"
#include "state/runtime_state.h"

namespace zuvi::app {
namespace {

TEST(AppWiring, DiagnosticsAnswersTheFullReportWithItsKeysInOrder) {
  files::testing::TempDir dir;
  // A private data folder, and cloud addresses that are refused on this machine at once.
  files::testing::ScopedEnv data("XDG_DATA_HOME", dir.str());
  files::testing::ScopedEnv profile("ZUVI_DESKTOP_ENV", "stable");
  files::testing::ScopedEnv account("ZUVI_DESKTOP_ACCOUNT_BASE_URL", "http://127.0.0.1:9/account");
  files::testing::ScopedEnv server("ZUVI_DESKTOP_SERVER_BASE_URL", "http://127.0.0.1:9");
  files::testing::ScopedEnv market("ZUVI_DESKTOP_MARKETPLACE_URL", "http://127.0.0.1:9/market");

  platform::headless::HeadlessApplication app;
  framework::StateRegistry states;
  framework::TaskRuntime tasks;
  states.manage<state::DesktopRuntimeState>();
  auto context = context::build_app_context();
  ASSERT_TRUE(context) << context.error().message;
  core::ShellRuntime runtime{app, states, tasks, *context};
  core::CommandTable table;
  const core::SubsystemHooks hooks = wire_subsystems(runtime, table);

  const auto* entry = table.find("desktop_diagnostics");
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->available);
  auto args = core::CommandArgs::read(*entry->spec, nlohmann::json::object());
  ASSERT_TRUE(args);
  const core::CommandContext call_context{&app, &states, &tasks};
  const auto report = files::testing::run_command(
      tasks, entry->async(core::CommandCall{call_context, "desktop_diagnostics", std::move(*args), "main", "main"}));
  ASSERT_TRUE(report) << report.error();

  std::vector<std::string> keys;
  for (const auto& [key, value] : report->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"generatedAt", "environment", "daemonUrl", "engineUrl", "accountBaseUrl",
                                            "zuviServerBaseUrl", "marketplaceUrl", "services", "endpoints",
                                            "recentEvents"}));
  EXPECT_EQ((*report)["environment"], "stable");
  EXPECT_EQ((*report)["daemonUrl"], "http://127.0.0.1:23478");
  EXPECT_EQ((*report)["accountBaseUrl"], "http://127.0.0.1:9/account");
  ASSERT_EQ((*report)["services"].size(), 5u);
  ASSERT_EQ((*report)["endpoints"].size(), 5u);
  // The endpoint records are the supervision's checks of the same addresses.
  EXPECT_EQ((*report)["endpoints"][0]["url"], (*report)["engineUrl"]);
  EXPECT_EQ((*report)["endpoints"][1]["url"], "http://127.0.0.1:23478");
  EXPECT_EQ((*report)["endpoints"][3]["url"], "http://127.0.0.1:9/account");
  EXPECT_EQ((*report)["endpoints"][3]["reachable"], false);
  // Outside development the account service is neither required nor local, yet still checked.
  EXPECT_EQ((*report)["services"][0]["name"], (*report)["endpoints"][3]["name"]);
  EXPECT_EQ((*report)["services"][0]["required"], false);
  tasks.shutdown();
}

}  // namespace
}  // namespace zuvi::app

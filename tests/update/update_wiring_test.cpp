#include <gtest/gtest.h>

#include "platform/headless/headless_application.h"
#include "state/update_state.h"
#include "update/update_wiring.h"

namespace zuvi::update {
namespace {

TEST(UpdateWiringTest, ShellHooksReachTheBusAndTheProfileInForce) {
  platform::headless::HeadlessApplication app;
  app.event_loop.run_until_idle();  // this thread becomes the main thread
  state::DesktopRuntimeState state;
  std::vector<nlohmann::json> received;
  app.event_bus.listen("zuvi://desktop-update", [&](const nlohmann::json& payload) { received.push_back(payload); });

  const auto hooks = shell_update_hooks(state, app.event_bus);
  state::DesktopUpdateState slot;
  slot.status = "downloading";
  slot.downloaded = 10;
  hooks.emit_event(state::to_json(state::update_status_snapshot(slot)));
  app.event_loop.run_until_idle();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["status"], "downloading");
  EXPECT_EQ(received[0]["downloaded"], 10);
  EXPECT_EQ(received[0]["total"], nullptr);

  ASSERT_TRUE(state.environment_name.set(std::string("dev")));
  EXPECT_EQ(hooks.development_profile(), true);
  ASSERT_TRUE(state.environment_name.set(std::string("stable")));
  EXPECT_EQ(hooks.development_profile(), false);
  EXPECT_FALSE(hooks.shell_version().empty());
}

TEST(UpdateWiringTest, TheUpdaterSettingsNameThisPlatform) {
  const auto config = make_updater_config("https://h/desktop/update/f?v={{current_version}}", "key", "1.1.7");
  EXPECT_EQ(config.target, "linux");
  EXPECT_FALSE(config.arch.empty());
  EXPECT_EQ(config.endpoints.size(), 1u);
  EXPECT_EQ(config.max_package_bytes, std::uint64_t{1} << 30);
}

}  // namespace
}  // namespace zuvi::update

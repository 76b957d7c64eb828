/*
 * Checks the layer that joins the update code to the shell, using a headless application and real
 * state objects. Hooks are built from the state and the event bus, then called directly to see
 * that a status payload reaches a bus listener and that the profile answer follows the state. The
 * last test builds the whole set over a task runtime and a command table, and looks at
 * registration and reset.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_application.h"
#include "state/update_state.h"
#include "test_signing.h"
#include "update/shell_updates.h"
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
  // The payload is checked only after the loop has run, so the test holds whether the bus delivers
  // at once or queues for the main thread.
  hooks.emit_event(state::to_json(state::update_status_snapshot(slot)));
  app.event_loop.run_until_idle();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["status"], "downloading");
  EXPECT_EQ(received[0]["downloaded"], 10);
  EXPECT_EQ(received[0]["total"], nullptr);

  // The same hooks object answers true and then false, so the hook has to read the environment
  // name at each call and not keep the one from its creation.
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
  // 1 << 30 is 1,073,741,824 bytes, or 1 GiB.
  EXPECT_EQ(config.max_package_bytes, std::uint64_t{1} << 30);
}

TEST(UpdateWiringTest, ShellUpdatesRegisterTheCommandsAndTheCoreHooks) {
  platform::headless::HeadlessApplication app;
  app.event_loop.run_until_idle();
  state::DesktopRuntimeState state;
  framework::TaskRuntime runtime(1, 2);
  core::CommandTable table;
  testing::TestSigningKey signer;
  auto config = make_updater_config("https://127.0.0.1:1/u", signer.public_key_base64(), "1.1.7");
  auto updates = make_shell_updates({runtime, state, app.event_bus, config, [](bool) {}, nullptr, {}}, table);
  EXPECT_TRUE(updates.register_updater());
  EXPECT_TRUE(table.find("desktop_install_update")->available);

  // Only the key differs from the configuration that registered above, and a fresh table keeps the
  // two registrations apart.
  config.pubkey = "not a key";
  core::CommandTable other;
  EXPECT_FALSE(make_shell_updates({runtime, state, app.event_bus, config, [](bool) {}, nullptr, {}}, other)
                   .register_updater());

  // The reset has to count on from the stored generation, 4 to 5, while the status returns to
  // idle; a slot replaced by a default one would lose the count.
  ASSERT_TRUE(state.update_slot.set(state::DesktopUpdateState{.status = "error", .generation = 4}));
  updates.reset_update_state();
  EXPECT_EQ(state.update_slot.get()->status, "idle");
  EXPECT_EQ(state.update_slot.get()->generation, 5u);
}

}  // namespace
}  // namespace zuvi::update

#include "core/shell/desktop_shell.h"
#include "native_view_fixture.h"

// The native views as start-up installs them, with the shell core's hooks.
TEST(NativeViewOwnerHooks, OwnerPageLoadsAndDestroyedWindowsCloseTheirViews) {
  NativeViewFixture f;
  auto host = std::make_shared<zuvi::platform::headless::ScriptedNativeViewHost>(f.app.window_manager, "/local");
  zuvi::core::SubsystemHooks hooks;
  hooks.invalidate_owner_views = zuvi::native_views::install_native_views(*f.table, f.app, host);
  zuvi::core::DesktopShell shell(f.app, f.states, std::move(hooks), std::filesystem::temp_directory_path(),
                                 zuvi::framework::RgbaImage{1, 1, std::vector<std::uint8_t>(4, 255)});
  shell.install_hooks();

  const nlohmann::json data{{"url", "https://example.com/"}, {"bounds", {0, 0, 5, 5}}};
  ASSERT_TRUE(f.call("create", data, "c1", "main"));
  ASSERT_TRUE(f.call("create", data, "c2", "main"));
  const auto kept = f.call("create", data, "c1", "popout:a");
  ASSERT_TRUE(kept);
  EXPECT_EQ(host->open_views.size(), 3u);
  f.delivered("main").clear();

  // A load that starts closes the owner's views, without an event.
  f.app.window_manager.headless_window("main")->headless_web_view()->simulate_load("zuvi-desktop://localhost/index.html");
  EXPECT_EQ(host->open_views.size(), 1u);
  EXPECT_TRUE(f.delivered("main").empty());
  EXPECT_TRUE(f.call("status", {{"id", kept->at("id")}}, "c1", "popout:a"));
  EXPECT_TRUE(f.call("create", data, "c1", "main"));

  ASSERT_TRUE(f.app.window_manager.get_window("popout:a")->destroy());
  EXPECT_EQ(host->open_views.size(), 1u);
  EXPECT_EQ(f.call("status", {{"id", kept->at("id")}}, "c1", "popout:a").error(), "view_closed");
}

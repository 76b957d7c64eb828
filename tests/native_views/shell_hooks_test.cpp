#include "core/shell/desktop_shell.h"
#include "native_view_fixture.h"

// The shell core's hooks wired to the native views, as start-up wires them.
TEST(NativeViewOwnerHooks, OwnerPageLoadsAndDestroyedWindowsCloseTheirViews) {
  NativeViewFixture f;
  zuvi::core::SubsystemHooks hooks;
  hooks.invalidate_owner_views = [views = f.views](const std::string& label) { views->invalidate_owner_views(label); };
  zuvi::core::DesktopShell shell(f.app, f.states, std::move(hooks), std::filesystem::temp_directory_path(),
                                 zuvi::framework::RgbaImage{1, 1, std::vector<std::uint8_t>(4, 255)});
  shell.install_hooks();

  f.create("c1", "main");
  f.create("c2", "main");
  const std::string kept = f.create("c1", "popout:a");
  f.delivered("main").clear();

  // A load that starts closes the owner's views, without an event; a finished one changes nothing more.
  f.app.window_manager.headless_window("main")->headless_web_view()->simulate_load("zuvi-desktop://localhost/index.html");
  EXPECT_EQ(f.views->registry().ids(), std::vector<std::string>{kept});
  EXPECT_TRUE(f.delivered("main").empty());
  EXPECT_TRUE(f.call("create", {{"url", "about:blank"}, {"bounds", {0, 0, 5, 5}}}));

  ASSERT_TRUE(f.app.window_manager.get_window("popout:a")->destroy());
  EXPECT_EQ(f.views->registry().size(), 1u);
  EXPECT_EQ(f.call("status", {{"id", kept}}, "c1", "main").error(), "view_closed");
  EXPECT_EQ(f.host.open_views.size(), 1u);
}

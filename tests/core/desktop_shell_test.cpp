/*
 * Exercises DesktopShell on a headless application, from setup through window closing, tray clicks
 * and page loads to exit. ShellFixture builds the shell over hooks that count calls or record
 * labels, so the tests read side effects from plain members and no real service runs. Its
 * constructor also calls install_hooks, ahead of the windows the tests open; setup is left to the
 * tests that need a profile, services or a tray. Tests pump the event loop with run_until_idle
 * before they look at emitted events or the exit flag.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "core/shell/desktop_shell.h"
#include "core/windows/main_window.h"
#include "dispatcher_fixture.h"
#include "scoped_env.h"

using namespace zuvi::core;
namespace fw = zuvi::framework;

namespace {

struct ShellFixture : DispatcherFixture {
  // The process id and test name keep parallel runs out of each other's directory. Reading
  // current_test_info means the fixture can only be built while a test is running, and two
  // fixtures in one test get the same path, so the first has to be gone before the second is
  // built.
  std::filesystem::path data_dir =
      std::filesystem::temp_directory_path() / ("zuvi-shell-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Shared with the start-up thread, which may outlive the test.
  std::shared_ptr<std::promise<std::string>> started = std::make_shared<std::promise<std::string>>();
  std::future<std::string> bootstrapped = started->get_future();
  int updater_registrations = 0, resets = 0, stops = 0;
  std::vector<std::string> invalidated;
  // Declared last so that it is destroyed first, while the counters its hooks write to and the
  // base's app and states still exist.
  std::unique_ptr<DesktopShell> shell;

  ShellFixture() {
    std::filesystem::remove_all(data_dir);
    SubsystemHooks hooks;
    // Holds its own copy of the promise pointer instead of this. A promise takes one value and
    // throws on a second set_value, so each fixture can start its services once.
    hooks.start_local_services = [started = started](const zuvi::state::EnvProfile& p) {
      started->set_value(std::string(p.name));
    };
    hooks.register_updater = [this]() -> std::expected<void, std::string> {
      ++updater_registrations;
      return {};
    };
    hooks.reset_update_state = [this] { ++resets; };
    hooks.stop_local_services = [this] { ++stops; };
    hooks.invalidate_owner_views = [this](const std::string& label) { invalidated.push_back(label); };
    // 2 x 2 pixels at 4 bytes each give the 16 bytes.
    fw::RgbaImage icon{2, 2, std::vector<std::uint8_t>(16, 255)};
    shell = std::make_unique<DesktopShell>(app, states, std::move(hooks), data_dir, icon);
    shell->install_hooks();
  }
  ~ShellFixture() { std::filesystem::remove_all(data_dir); }
};

}  // namespace

TEST(DesktopShellSetup, CachesTheProfileStartsServicesAndBuildsTheTray) {
  ShellFixture f;
  ScopedEnv env;
  // Blanks and capitals are there on purpose: the cached name and the one given to the services
  // must both come out as "beta".
  env.set("ZUVI_DESKTOP_ENV", " Beta ");
  auto main = f.open_window("main");
  ASSERT_TRUE(f.shell->setup({"zuvi://open/7"}));

  EXPECT_TRUE(*main->is_maximized());
  EXPECT_EQ(**f.state().environment_name.get(), "beta");
  EXPECT_EQ(f.updater_registrations, 1);
  // The services start on another thread, so wait with a limit first; get() on its own would hang
  // the test if they never started.
  ASSERT_EQ(f.bootstrapped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.bootstrapped.get(), "beta");
  EXPECT_EQ(f.call("get_pending_deep_link"), nlohmann::json("zuvi://open/7"));

  auto tray = f.app.tray_manager.icon(kMainTrayId);
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->options.tooltip, "Zuvi");
  ASSERT_EQ(tray->options.menu.size(), 2u);
  EXPECT_EQ(tray->options.menu[0].text, "显示主界面");
  EXPECT_EQ(tray->options.menu[1].id, "tray:quit");
  // A left click is reserved for showing the windows, so it must not open the menu as well.
  EXPECT_FALSE(tray->options.menu_on_left_click);
}

TEST(DesktopShellSetup, DevSkipsTheUpdaterAndAnUnsupportedProfileEndsSetupBeforeServicesAndTray) {
  {
    ShellFixture f;
    ScopedEnv env;
    env.set("ZUVI_DESKTOP_ENV", "dev");
    f.open_window("main");
    ASSERT_TRUE(f.shell->setup({}));
    EXPECT_EQ(f.updater_registrations, 0);
    // Dev leaves out the updater only; the local services still start.
    EXPECT_EQ(f.bootstrapped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }
  ShellFixture f;
  ScopedEnv env;
  env.set("ZUVI_DESKTOP_ENV", "qa");
  auto main = f.open_window("main");
  EXPECT_EQ(f.shell->setup({}).error(), "不支持的 ZUVI_DESKTOP_ENV: qa；预期 dev/beta/stable 或有效别名。");
  // Maximizing comes before the profile check, so it has happened even though setup failed.
  EXPECT_TRUE(*main->is_maximized());
  EXPECT_EQ(f.updater_registrations, 0);
  // That something does not happen can only be watched for a while; 50 ms keeps the test short.
  EXPECT_EQ(f.bootstrapped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_FALSE(f.app.tray_manager.icon(kMainTrayId));
}

TEST(DesktopShellWindows, ClosingMainParksInTheTrayWithAOneTimeHint) {
  ShellFixture f;
  auto main = f.open_window("main");
  auto popout = f.open_window("popout:a");

  // close() succeeds, yet the window stays alive: the shell turns the close into hiding, and the
  // popout is hidden along with main.
  ASSERT_TRUE(main->close());
  EXPECT_TRUE(main->alive());
  EXPECT_FALSE(*main->is_visible());
  EXPECT_FALSE(*popout->is_visible());
  EXPECT_TRUE(std::filesystem::exists(f.data_dir / kTrayParkHintMarker));
  ASSERT_EQ(f.app.notifications.shown.size(), 1u);
  EXPECT_EQ(f.app.notifications.shown[0].notification.title, "Zuvi 仍在后台运行");
  EXPECT_EQ(f.app.notifications.shown[0].notification.body, "左键托盘图标还原窗口，右键可退出");

  // The first close left its marker in data_dir; this one adds no notification, so the count stays
  // at 1.
  ASSERT_TRUE(main->close());
  EXPECT_EQ(f.app.notifications.shown.size(), 1u);

  // Closing a popout tells the pages and lets it close.
  std::vector<nlohmann::json> closes;
  f.app.event_bus.listen("zuvi-popout:close-window", [&](const nlohmann::json& p) { closes.push_back(p); });
  // Drops labels recorded up to here, so the comparison below sees only what closing the popout
  // causes.
  f.invalidated.clear();
  ASSERT_TRUE(popout->close());
  f.app.event_loop.run_until_idle();
  EXPECT_EQ(closes, std::vector<nlohmann::json>{nlohmann::json({{"label", "popout:a"}})});
  EXPECT_FALSE(popout->alive());
  EXPECT_EQ(f.invalidated, std::vector<std::string>{"popout:a"});  // destroyed: its views go
}

TEST(DesktopShellWindows, ClosingMainDuringSystemShutdownExitsAndStopsTwice) {
  ShellFixture f;
  auto main = f.open_window("main");
  // Must be set before close(): the same call that hid the window in the test above now leads to
  // exit.
  f.app.system_session.shutting_down_flag = true;
  ASSERT_TRUE(main->close());
  f.app.event_loop.run_until_idle();
  EXPECT_TRUE(f.app.event_loop.exited());
  // Both clean-up hooks run twice on the way out, so a real hook has to tolerate being repeated.
  EXPECT_EQ(f.resets, 2);
  EXPECT_EQ(f.stops, 2);
}

TEST(DesktopShellWindows, APopoutClosedDuringSystemShutdownClosesSilently) {
  ShellFixture f;
  auto popout = f.open_window("popout:a");
  std::vector<nlohmann::json> closes;
  f.app.event_bus.listen("zuvi-popout:close-window", [&](const nlohmann::json& p) { closes.push_back(p); });
  f.app.system_session.shutting_down_flag = true;
  ASSERT_TRUE(popout->close());
  f.app.event_loop.run_until_idle();
  EXPECT_TRUE(closes.empty());  // the registry keeps it for the next start
  EXPECT_FALSE(popout->alive());
}

TEST(DesktopShellTray, LeftClickShowsEverythingAndQuitExits) {
  ShellFixture f;
  ScopedEnv env;
  env.set("ZUVI_DESKTOP_ENV", "stable");
  auto main = f.open_window("main");
  auto popout = f.open_window("popout:a");
  ASSERT_TRUE(f.shell->setup({}));
  // Start from hidden windows, so that being visible later can only come from a click.
  hide_all_windows(f.app);
  auto tray = f.app.tray_manager.icon(kMainTrayId);

  // None of these three may show a window: wrong button, wrong kind, and a left click whose last
  // field is false. One check after all three covers them together.
  tray->click_icon({fw::TrayIconEventKind::Click, fw::MouseButton::Right, true});
  tray->click_icon({fw::TrayIconEventKind::DoubleClick, fw::MouseButton::Left, true});
  tray->click_icon({fw::TrayIconEventKind::Click, fw::MouseButton::Left, false});
  EXPECT_FALSE(*main->is_visible());
  tray->click_icon({fw::TrayIconEventKind::Click, fw::MouseButton::Left, true});
  EXPECT_TRUE(*main->is_visible());
  EXPECT_TRUE(*popout->is_visible());

  f.shell->set_main_tray_visible(false);
  EXPECT_FALSE(tray->visible);

  // The menu entry still quits after the icon was made invisible; the clean-up counts match those
  // of a system shutdown.
  tray->click_menu("tray:quit");
  f.app.event_loop.run_until_idle();
  EXPECT_TRUE(f.app.event_loop.exited());
  EXPECT_EQ(f.resets, 2);
  EXPECT_EQ(f.stops, 2);
}

TEST(DesktopShellPages, StartingALoadDropsTheViewsOfThatWebView) {
  ShellFixture f;
  auto main = f.open_window("main");
  // Forget what opening the window recorded, leaving just the label from the load.
  f.invalidated.clear();
  main->headless_web_view()->simulate_load("zuvi-desktop://localhost/index.html");
  EXPECT_EQ(f.invalidated, std::vector<std::string>{"main"});
}

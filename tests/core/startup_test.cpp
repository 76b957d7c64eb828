/*
 * Runs the complete startup through `run` on the headless backend and watches it through hooks
 * that count their calls. `Launch` supplies the options and holds the counters, while the fixture
 * gives each test an empty folder and a fixed environment. Launches built on the same folder share
 * a socket path, which is how a later one finds the first. The hooks point back to their `Launch`,
 * so it must outlive its `run`.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "core/startup/run.h"
#include "platform/headless/headless_application.h"
#include "scoped_env.h"

using namespace zuvi::core;
namespace fw = zuvi::framework;
namespace fs = std::filesystem;

namespace {

// Never touches the network: every cloud host counts as silent.
struct NoNetwork final : EndpointProber {
  bool reachable(const std::string&, std::uint16_t, std::chrono::milliseconds) override { return false; }
};

// One launch of the shell over the headless backend, with observable hooks.
struct Launch {
  fs::path folder;
  // Atomic because the hand-over test runs the first launch on another thread and polls
  // `bootstraps` from its own.
  std::atomic<int> bootstraps{0}, resets{0}, stops{0}, dialog_closes{0};
  std::atomic<bool> main_maximized{false};
  std::vector<nlohmann::json> deep_links;  // main thread only
  // Borrowed: the `Backend` returned by `make_backend` takes ownership, and the pointer stays null
  // until that callback has run.
  zuvi::platform::headless::HeadlessApplication* app = nullptr;

  explicit Launch(fs::path shared_folder) : folder(std::move(shared_folder)) {}

  // With `exit_after_bootstrap` set, the launch ends itself once its services were started;
  // without it, the loop runs until something else asks it to quit.
  StartupOptions options(std::vector<std::string> args, bool exit_after_bootstrap) {
    StartupOptions options;
    options.args = std::move(args);
    options.socket_path = folder / "run" / "instance.sock";
    options.app_data_dir = folder / "data";
    options.prober = std::make_shared<NoNetwork>();
    options.make_backend = [this](zuvi::context::AppContext&) -> fw::Result<Backend> {
      auto app_ptr = std::make_unique<zuvi::platform::headless::HeadlessApplication>();
      app = app_ptr.get();
      // Registered before the backend is handed over, so a link delivered during startup is
      // recorded too.
      app->event_bus.listen("zuvi://desktop-deep-link", [this](const nlohmann::json& p) { deep_links.push_back(p); });
      return Backend{std::move(app_ptr)};
    };
    options.wire_subsystems = [this, exit_after_bootstrap](ShellRuntime& runtime, CommandTable&) {
      SubsystemHooks hooks;
      fw::Application* app_handle = &runtime.app;
      hooks.start_local_services = [this, app_handle, exit_after_bootstrap](const zuvi::state::EnvProfile&) {
        ++bootstraps;
        if (!exit_after_bootstrap) return;
        // Posted to the loop, so the window is examined and the exit requested in a later turn,
        // not inside the hook that startup is still calling.
        app_handle->loop().post([this, app_handle] {
          auto main = app_handle->windows().get_window("main");
          // A missing window or a failed query counts as not maximised.
          main_maximized = main && main->is_maximized().value_or(false);
          app_handle->exit(0);
        });
      };
      hooks.reset_update_state = [this] { ++resets; };
      hooks.stop_local_services = [this] { ++stops; };
      hooks.close_file_dialogs = [this] { ++dialog_closes; };
      return hooks;
    };
    return options;
  }
};

struct StartupTest : ::testing::Test {
  // The process id and the test name together keep the folders of parallel runs and of different
  // tests apart.
  fs::path folder = fs::temp_directory_path() / ("zuvi-run-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ScopedEnv env;
  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A fixed profile keeps the results independent of the environment the tests are started from.
    env.set("ZUVI_DESKTOP_ENV", "stable").unset("ZUVI_WEBVIEW_ANTI_THROTTLING").unset("ZUVI_APP_DEBUG_RUNTIME");
  }
  void TearDown() override { fs::remove_all(folder); }
};

}  // namespace

// With nobody to forward to, the switch ends this launch itself. Even the stop hook stays unused,
// as nothing was started.
TEST_F(StartupTest, QuitSwitchOnAFirstLaunchEndsWithZeroBeforeAnyWindowOrService) {
  Launch launch(folder);
  EXPECT_EQ(run(launch.options({"/opt/zuvi/zuvi-desktop", "--zuvi-desktop-quit"}, true)), 0);
  EXPECT_EQ(launch.bootstraps, 0);
  EXPECT_EQ(launch.stops, 0);
}

// Resets and stops are expected exactly twice for one run, so their hooks must tolerate a repeated
// call. For the dialogs only a minimum of one is fixed.
TEST_F(StartupTest, RunsSetupAndOnExitStopsTheServicesTwiceAndClosesTheFileDialogs) {
  Launch launch(folder);
  EXPECT_EQ(run(launch.options({"/opt/zuvi/zuvi-desktop"}, true)), 0);
  EXPECT_EQ(launch.bootstraps, 1);
  EXPECT_TRUE(launch.main_maximized);
  EXPECT_EQ(launch.resets, 2);
  EXPECT_EQ(launch.stops, 2);
  EXPECT_GE(launch.dialog_closes, 1);
}

// The failure must show in the exit code, and it must come before the local services are started.
TEST_F(StartupTest, AnUnsupportedProfileEndsTheApplicationAfterSetupFails) {
  env.set("ZUVI_DESKTOP_ENV", "qa");
  Launch launch(folder);
  EXPECT_NE(run(launch.options({"/opt/zuvi/zuvi-desktop"}, true)), 0);
  EXPECT_EQ(launch.bootstraps, 0);
}

TEST_F(StartupTest, ASecondLaunchHandsOverItsLinkAndItsQuit) {
  Launch first(folder);
  std::promise<int> first_exit;
  auto first_code = first_exit.get_future();
  // `run` blocks until its loop ends, so the first launch gets a thread of its own and reports its
  // exit code through the promise.
  std::thread running([&] { first_exit.set_value(run(first.options({"/opt/zuvi/zuvi-desktop"}, false))); });
  // Wait until the first instance listens.
  for (int i = 0; i < 400 && first.bootstraps == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above gives up after 400 rounds of 10 ms, about four seconds, and this check then
  // tells a slow start from a successful one.
  ASSERT_EQ(first.bootstraps, 1);

  Launch second(folder);
  // Returning 0 alone could also mean a normal run, so the untouched `bootstraps` counter is what
  // shows that the link was handed over.
  EXPECT_EQ(run(second.options({"/opt/zuvi/zuvi-desktop", "zuvi://open/1"}, false)), 0);
  EXPECT_EQ(second.bootstraps, 0);
  Launch third(folder);
  EXPECT_EQ(run(third.options({"/opt/zuvi/zuvi-desktop", "--zuvi-desktop-quit"}, false)), 0);

  // Only the third launch's forwarded quit ends the first one, and that is given ten seconds.
  ASSERT_EQ(first_code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  running.join();
  EXPECT_EQ(first_code.get(), 0);
  // `deep_links` is a plain vector filled on the other thread, so it is read only after the join.
  EXPECT_EQ(first.deep_links, std::vector<nlohmann::json>{"zuvi://open/1"});
  EXPECT_EQ(first.stops, 2);
}

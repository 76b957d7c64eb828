/*
 * Calls the update commands through the command table, with arguments read against each command's
 * spec, and checks their answers and the services around an install. invoke() hides whether an
 * entry is synchronous or a coroutine. Downloads and installs go on after the command has
 * answered, so the tests wait for an event and then for the task before they look further.
 */
#include <gtest/gtest.h>

#include "services/service_host.h"
#include "update/update_commands.h"
#include "update/update_services.h"
#include "update/update_install.h"
#include "update_harness.h"

namespace zuvi::update {
namespace {

class UpdateCommandsTest : public testing::UpdateHarness {
protected:
  // Runs one command of the table the way the dispatcher does and waits for its answer.
  core::CommandAnswer invoke(const core::CommandTable& table, const std::string& name, const nlohmann::json& args) {
    const auto* entry = table.find(name);
    EXPECT_TRUE(entry && entry->available) << name;
    auto read = core::CommandArgs::read(*entry->spec, args);
    EXPECT_TRUE(read) << name;
    core::CommandCall call{.context = {}, .command = name, .args = *read, .window_label = "main", .webview_label = "main"};
    // A synchronous entry answers on the calling thread. Any other entry is spawned on the
    // runtime, and the test thread blocks on the future until the coroutine has answered.
    if (entry->sync) return entry->sync(call);
    std::promise<core::CommandAnswer> answer;
    // The future must be taken first, because the promise is moved into the coroutine below.
    auto future = answer.get_future();
    runtime.spawn(await_into(entry->async(std::move(call)), std::move(answer)));
    return future.get();
  }
  // Both parameters are taken by value, so they live in the coroutine frame until the body has
  // finished. As a static function it doesn't depend on the fixture object.
  static framework::Task<void> await_into(framework::Task<core::CommandAnswer> body,
                                          std::promise<core::CommandAnswer> answer) {
    answer.set_value(co_await std::move(body));
  }
};

TEST_F(UpdateCommandsTest, TheTableAnswersTheFiveUpdateCommands) {
  core::CommandTable table;
  register_update_commands(table, make_context());
  // An update command that was left unregistered would be listed here as unavailable.
  for (const auto& name : table.unavailable_commands()) EXPECT_EQ(name.find("update"), std::string::npos) << name;

  offer(std::string(3000, 'p'));
  EXPECT_EQ(invoke(table, "desktop_check_update", nlohmann::json::object())->at("status"), "available");
  EXPECT_EQ(invoke(table, "desktop_download_update", {{"version", "1.2.0"}}).value(), nullptr);
  ASSERT_TRUE(events.wait_for_status("readyToInstall"));
  wait_task_done();
  EXPECT_EQ(invoke(table, "desktop_update_status", nlohmann::json::object())->at("status"), "readyToInstall");
  // Cancelling with a finished download answers null and leaves the package in place, so the
  // install that follows can use it.
  EXPECT_EQ(invoke(table, "desktop_cancel_update", nlohmann::json::object()).value(), nullptr);
  EXPECT_EQ(invoke(table, "desktop_install_update", nlohmann::json::object()).value(), nullptr);
  ASSERT_TRUE(events.wait_for_status("installed"));
  wait_task_done();
}

TEST_F(UpdateCommandsTest, AFailedInstallStartsTheSupervisedServicesAgain) {
  auto host = std::make_shared<services::ServiceHost>();
  host->state = &state;
  host->tasks = &runtime;
  host->console_out = [](std::string_view) {};
  host->console_err = [](std::string_view) {};
  // The counter and the flag below are atomic because the update work runs away from the test
  // thread.
  std::atomic<int> bootstraps{0};
  auto context = make_context();
  use_local_services(context->hooks, host, [&bootstraps] { ++bootstraps; });
  // Set after use_local_services(), which works on the same hooks, so that this empty function is
  // the one in force during the install.
  context->hooks.kill_stale_service_processes = [] {};  // never scan this machine's processes here
  std::atomic<bool> quitting_while_installing{false};
  // The flag is sampled while the installer runs. By the end of the test it has been cleared
  // again, so a later look couldn't show that it was ever set.
  installer->gate = [&] { quitting_while_installing = state.quitting.load(); };

  offer(std::string(3000, 'p'));
  installer->failure = "disk full";
  ASSERT_TRUE(desktop_install_update(context));
  ASSERT_TRUE(events.wait_for_status("error"));
  wait_task_done();
  EXPECT_TRUE(quitting_while_installing) << "the services were stopped before installing";
  EXPECT_FALSE(state.quitting.load()) << "the quitting flag is cleared for the restart";
  EXPECT_EQ(bootstraps, 1);
}

}  // namespace
}  // namespace zuvi::update

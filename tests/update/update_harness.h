#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "framework/task_runtime.h"
#include "state/runtime_state.h"
#include "test_signing.h"
#include "update/update_check.h"
#include "update/update_context.h"
#include "update/update_slot.h"
#include "tests/support/test_files.h"
#include "update_fixture.h"

namespace zuvi::update::testing {

// Every "zuvi://desktop-update" payload in the order sent.
class EventLog {
public:
  void add(const nlohmann::ordered_json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back(payload);
    changed_.notify_all();
  }
  std::vector<nlohmann::ordered_json> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t size() const { return all().size(); }
  // Waits until an event from index `from` on satisfies `match`; returns whether one did in time.
  bool wait_for(const std::function<bool(const nlohmann::ordered_json&)>& match, std::size_t from = 0,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < events_.size(); ++i) {
        if (match(events_[i])) return true;
      }
      return false;
    });
  }
  bool wait_for_status(const std::string& status, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return wait_for([&](const auto& event) { return event["status"] == status; }, 0, limit);
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::ordered_json> events_;
};

// Records what the installer was given; fails with `failure` while it is set.
class FakeInstaller final : public UpdateInstaller {
public:
  framework::Result<void> install(const state::UpdateRelease& release, const std::filesystem::path& package) override {
    std::lock_guard lock(mutex);
    installed_versions.push_back(release.version);
    const std::string bytes = zuvi::test::read_file(package);
    installed_bytes.assign(bytes.begin(), bytes.end());
    if (gate) gate();
    if (!failure.empty() && throws) throw std::runtime_error(failure);
    if (!failure.empty()) return framework::fail(framework::Error::io(failure));
    return {};
  }
  std::mutex mutex;
  std::vector<std::string> installed_versions;
  std::vector<std::uint8_t> installed_bytes;
  std::string failure;
  bool throws = false;  // fail by throwing instead of returning the error
  std::function<void()> gate;  // runs inside install (to hold an install open)
};

// The update subsystem wired to the loopback fixture, a real task runtime and fakes of the
// shell around it (services, tray, restart), which only record what they were asked.
class UpdateHarness : public ::testing::Test {
protected:
  UpdateHarness() {
    config.endpoints = {fixture.endpoint_template()};
    config.pubkey = signer.public_key_base64();
    config.current_version = "1.1.7";
    config.request.proxy = "";  // straight to the loopback fixture whatever the environment says
    std::string folder = (std::filesystem::temp_directory_path() / "zuvi-update-test-XXXXXX").string();
    config.download_dir = ::mkdtemp(folder.data());
  }
  void TearDown() override {
    runtime.shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(config.download_dir, ignored);
  }

  // The package files in the download folder.
  std::vector<std::filesystem::path> download_files() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(config.download_dir)) files.push_back(entry.path());
    return files;
  }

  UpdateContextPtr make_context() {
    UpdateHooks hooks;
    hooks.emit_event = [this](const nlohmann::ordered_json& payload) { events.add(payload); };
    hooks.development_profile = [this]() -> std::expected<bool, std::string> {
      if (!profile_error.empty()) return std::unexpected(profile_error);
      return development;
    };
    hooks.shell_version = [] { return std::string("1.1.7"); };
    if (updater_configured) hooks.updater = config;
    hooks.installer = installer;
    hooks.stop_local_services = [this] {
      services_running = false;
      ++stops;
    };
    hooks.kill_stale_service_processes = [this] { ++stale_kills; };
    hooks.restart_local_services = [this] { services_running = true; };
    hooks.set_tray_visible = [this](bool visible) { tray_visible = visible; };
    hooks.restart_application = [this](RestartFailed failed) {
      ++relaunches;
      if (!restart_failure.empty()) failed(restart_failure);
    };
    hooks.wait_for_stopped_services = [this](std::chrono::milliseconds) { ++stop_waits; };
    return std::make_shared<UpdateContext>(runtime, state, std::move(hooks));
  }

  // Offers release 1.2.0 with `package` signed by the test key.
  void offer(const std::string& package, UpdateFixture::Package mode = UpdateFixture::Package::WithLength,
             std::size_t chunk = 4096) {
    fixture.set_release("1.2.0", signer.sign(package), "Fixes", "2026-01-02T03:04:05Z");
    fixture.set_package(package, mode, chunk);
  }

  static nlohmann::ordered_json status(const UpdateContext& context) { return *desktop_update_status(context); }

  // Runs the check command as a task and waits for its answer.
  CommandResult check(const UpdateContextPtr& context) {
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    runtime.spawn(check_into(context, std::move(answer)));
    return future.get();
  }

  // Waits until the update task filed in the slot (if any) has ended.
  void wait_task_done() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto slot = state.update_slot.get();
      if (!slot->task || slot->task->finished()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "update task did not end";
  }

  static framework::Task<void> check_into(UpdateContextPtr context, std::promise<CommandResult> answer) {
    answer.set_value(co_await desktop_check_update(context));
  }

  UpdateFixture fixture;
  TestSigningKey signer;
  UpdaterConfig config;
  // Before the state: a task handle left in the slot must go before the runtime it points into.
  framework::TaskRuntime runtime{2, 4};
  state::DesktopRuntimeState state;
  EventLog events;
  std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
  bool development = false;
  bool updater_configured = true;
  std::string profile_error;
  std::string restart_failure;  // when set, the restart fails with this reason
  std::atomic<bool> services_running{true};
  std::atomic<bool> tray_visible{true};
  std::atomic<int> stops{0}, stale_kills{0}, stop_waits{0}, relaunches{0};
};

}  // namespace zuvi::update::testing

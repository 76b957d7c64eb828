/*
 * Assembles the in-memory backend in one object and hands its services out by two routes: virtual
 * accessors for code written against the framework interface, and public members for tests. Both
 * routes reach the same objects, so what a test arms or inspects is what the application code
 * uses.
 */
#pragma once

#include <string>

#include "framework/application.h"
#include "framework/ipc/invoke_key.h"
#include "platform/headless/headless_event_loop.h"
#include "platform/headless/headless_services.h"
#include "platform/headless/headless_window_manager.h"

namespace zuvi::platform::headless {

// The whole headless backend: every piece is public so tests can drive and inspect it.
// The test's thread is the main thread; pump `event_loop` to run posted work.
class HeadlessApplication final : public framework::Application {
public:
  explicit HeadlessApplication(std::string app_origin = "zuvi-desktop://localhost");

  framework::EventLoop& loop() override { return event_loop; }
  framework::WindowManager& windows() override { return window_manager; }
  framework::EventBus& events() override { return event_bus; }
  framework::TrayManager& tray() override { return tray_manager; }
  framework::Notifier& notifier() override { return notifications; }
  framework::Clipboard& clipboard() override { return clipboard_store; }
  framework::Launcher& launcher() override { return url_launcher; }
  framework::SystemSession& session() override { return system_session; }
  const std::string& app_origin() const override { return origin_; }
  const std::string& invoke_key() const override { return key; }

  std::string key = framework::ipc::generate_invoke_key();

  // Declaration order matters: event_bus is built from event_loop and window_manager, so it must
  // follow both.
  HeadlessEventLoop event_loop;
  HeadlessWindowManager window_manager;
  framework::EventBus event_bus;
  HeadlessTrayManager tray_manager;
  HeadlessNotifier notifications;
  HeadlessClipboard clipboard_store;
  HeadlessLauncher url_launcher;
  HeadlessSystemSession system_session;

private:
  // Must stay declared after window_manager: the constructor passes app_origin there first and
  // then moves it into this member.
  std::string origin_;
};

}  // namespace zuvi::platform::headless

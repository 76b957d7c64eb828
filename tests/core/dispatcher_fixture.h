#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/invoke_dispatcher.h"
#include "core/commands/shell_commands.h"
#include "core/links/deep_links.h"
#include "core/toasts/toasts.h"
#include "core/windows/popout_commands.h"
#include "framework/ipc/ipc_router.h"
#include "platform/headless/headless_application.h"

// A headless application with the shared state registered, a task runtime, and the real invoke
// router with the dispatcher over a table holding the shell core's own bodies. The test's
// thread is the main thread.
struct DispatcherFixture {
  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

  struct AllowAll final : zuvi::framework::ipc::CommandAccess {
    bool allows(std::string_view, const zuvi::framework::ipc::CallSite&) const override { return true; }
  };

  zuvi::platform::headless::HeadlessApplication app;
  zuvi::framework::StateRegistry states;
  zuvi::framework::TaskRuntime tasks{2, 4};
  std::shared_ptr<zuvi::core::CommandTable> table = std::make_shared<zuvi::core::CommandTable>();
  zuvi::framework::ipc::IpcRouter router{app.event_loop, kKey, {"zuvi-desktop://localhost"},
                                         std::make_shared<AllowAll>()};

  DispatcherFixture() {
    states.manage<zuvi::state::DesktopRuntimeState>();
    states.manage<zuvi::state::ShellBrowserArguments>();
    states.manage<zuvi::core::PendingDeepLinks>();
    zuvi::core::register_shell_commands(*table);
    zuvi::core::register_popout_commands(*table);
    zuvi::core::register_deep_link_commands(*table);
    zuvi::core::register_toast_commands(*table);
    router.set_dispatcher(zuvi::core::InvokeDispatcher::hook(std::make_shared<zuvi::core::InvokeDispatcher>(
        table, zuvi::core::CommandContext{&app, &states, &tasks})));
  }

  ~DispatcherFixture() { tasks.shutdown(); }

  // Creates a window as the configuration or a popout would.
  std::shared_ptr<zuvi::platform::headless::HeadlessWindow> open_window(const std::string& label) {
    zuvi::framework::WindowOptions options;
    options.label = label;
    EXPECT_TRUE(app.window_manager.create_window(options));
    return app.window_manager.headless_window(label);
  }

  zuvi::state::DesktopRuntimeState& state() { return states.state<zuvi::state::DesktopRuntimeState>(); }

  // Every answer a call has received so far (the router delivers them on the main thread).
  using Answers = std::shared_ptr<std::vector<zuvi::framework::ipc::InvokeResult>>;

  Answers send(const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
    auto answers = std::make_shared<std::vector<zuvi::framework::ipc::InvokeResult>>();
    router.handle({cmd, std::move(args), kKey, "main", "main", "zuvi-desktop://localhost/index.html"},
                  [answers](zuvi::framework::ipc::InvokeResult result) { answers->push_back(std::move(result)); });
    return answers;
  }

  // A call's answer as plain JSON (values compare the same whatever key order the channel keeps).
  using Answer = std::expected<nlohmann::json, std::string>;

  // Pumps the main thread until the call has its answer, then a little longer to catch a second.
  Answer answer_of(const Answers& answers) {
    app.event_loop.run_for(std::chrono::seconds(5), [&] { return !answers->empty(); });
    app.event_loop.run_until_idle();
    EXPECT_EQ(answers->size(), 1u);
    if (answers->empty()) return Answer(std::unexpect, "no answer");
    const auto& first = answers->front();
    if (!first) return Answer(std::unexpect, first.error());
    return Answer(std::in_place, *first);
  }

  Answer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
    return answer_of(send(cmd, std::move(args)));
  }
};

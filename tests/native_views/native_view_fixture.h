/*
 * Runs the native-view command without a display or a web engine. call() builds the arguments,
 * send() puts them through the real router and dispatcher, and answer_of() turns the event loop
 * until the answer is in. create() takes the short way and calls the views directly on the main
 * thread. Both ways work on the same views and scripted host, so a view made by one can be used by
 * the other as long as the owner fields agree. Events for a window's page are read with
 * delivered().
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/commands/invoke_dispatcher.h"
#include "framework/ipc/ipc_router.h"
#include "native_views/native_view_command.h"
#include "platform/headless/headless_application.h"
#include "platform/headless/scripted_native_view_host.h"

// A headless application with windows "main" and "popout:a", the scripted view host, the
// native views and the real invoke router and dispatcher. The test's thread is the main thread.
struct NativeViewFixture {
  // Handed to the router and repeated in each request that send() makes; the two have to agree.
  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
  // Upper and lower case are mixed on purpose of the storage test, which expects the name
  // unchanged as a folder name.
  static constexpr const char* kPartition = "0123456789abcdef0123456789ABCDEF";

  // Lets each command through, so a refusal seen in a test comes from the native views and not
  // from the access check.
  struct AllowAll final : zuvi::framework::ipc::CommandAccess {
    bool allows(std::string_view, const zuvi::framework::ipc::CallSite&) const override { return true; }
  };

  // Members are built in this order and destroyed in reverse. The host, the views and the router
  // are made from app, so app has to stay ahead of them.
  zuvi::platform::headless::HeadlessApplication app;
  zuvi::framework::StateRegistry states;
  zuvi::framework::TaskRuntime tasks{2, 4};
  zuvi::platform::headless::ScriptedNativeViewHost host{app.window_manager, "/local/com.tovu.desktop"};
  std::shared_ptr<zuvi::native_views::NativeViews> views =
      std::make_shared<zuvi::native_views::NativeViews>(app, host);
  std::shared_ptr<zuvi::core::CommandTable> table = std::make_shared<zuvi::core::CommandTable>();
  zuvi::framework::ipc::IpcRouter router{app.event_loop, kKey, {"zuvi-desktop://localhost"},
                                         std::make_shared<AllowAll>()};

  explicit NativeViewFixture(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    states.manage<zuvi::state::DesktopRuntimeState>();
    zuvi::native_views::register_native_view_command(*table, views, timeout);
    // The context holds plain pointers to members of this fixture, so the fixture must stay where
    // it was built while the router can still dispatch.
    router.set_dispatcher(zuvi::core::InvokeDispatcher::hook(std::make_shared<zuvi::core::InvokeDispatcher>(
        table, zuvi::core::CommandContext{&app, &states, &tasks})));
    // Both pages listen, so a test can also show that the window which does not own a view hears
    // nothing.
    for (const char* label : {"main", "popout:a"}) {
      zuvi::framework::WindowOptions options;
      options.label = label;
      EXPECT_TRUE(app.window_manager.create_window(options));
      EXPECT_TRUE(app.event_bus.page_listen(label, zuvi::native_views::kNativeViewEvent, 1));
    }
  }
  // Runs before any member is destroyed. The host, the views and the router are declared after
  // tasks and would otherwise go while the task runtime was still up.
  ~NativeViewFixture() { tasks.shutdown(); }

  using Answers = std::shared_ptr<std::vector<zuvi::framework::ipc::InvokeResult>>;

  // Returns without waiting, so the list may still be empty. It is shared with the callback, which
  // keeps it alive for a late answer, and it is a list so that a second answer would be noticed.
  Answers send(nlohmann::json args, const std::string& webview = "main") {
    auto answers = std::make_shared<std::vector<zuvi::framework::ipc::InvokeResult>>();
    router.handle({"desktop_native_view", std::move(args), kKey, webview, webview,
                   "zuvi-desktop://localhost/index.html"},
                  [answers](zuvi::framework::ipc::InvokeResult result) { answers->push_back(std::move(result)); });
    return answers;
  }

  // Waits five seconds at most and expects exactly one answer. A missing one becomes the error "no
  // answer", since front() on an empty list is undefined.
  zuvi::framework::ipc::InvokeResult answer_of(const Answers& answers) {
    app.event_loop.run_for(std::chrono::seconds(5), [&] { return !answers->empty(); });
    EXPECT_EQ(answers->size(), 1u);
    if (answers->empty()) return zuvi::framework::ipc::InvokeResult(std::unexpect, "no answer");
    return answers->front();
  }

  // One call of the command by `webview`, with the owner fields of client "c1" in app "app.one".
  zuvi::framework::ipc::InvokeResult call(const std::string& operation, nlohmann::json data = nullptr,
                                          const std::string& client = "c1", const std::string& webview = "main",
                                          const std::string& app_id = "app.one") {
    nlohmann::json args{{"client", client}, {"appId", app_id}, {"partition", kPartition}, {"operation", operation}};
    // Null leaves "data" out altogether, while an empty object is sent as such; tests use both
    // forms.
    if (!data.is_null()) args["data"] = std::move(data);
    return answer_of(send(std::move(args), webview));
  }

  // The owner as the main-thread operations see it.
  static zuvi::native_views::NativeViewOwner owner(const std::string& client = "c1", const std::string& label = "main") {
    return {label, client, "app.one", kPartition};
  }

  // Creates a view on the main thread directly; returns its id.
  std::string create(const std::string& client = "c1", const std::string& label = "main",
                     const std::string& url = "https://example.com/") {
    auto answer = views->handle_operation(owner(client, label), "create",
                                          {{"url", url}, {"bounds", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? answer->at("id").get<std::string>() : std::string();
  }

  // Lets pending events arrive first. The result is the page's live list, not a copy: clearing it
  // forgets earlier events, and a reference kept by a test sees later ones.
  std::vector<std::pair<std::string, nlohmann::json>>& delivered(const std::string& label) {
    app.event_loop.run_until_idle();
    return app.window_manager.headless_window(label)->headless_web_view()->delivered_events;
  }
};

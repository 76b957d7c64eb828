/*
 * Tests the desktop_native_view command from argument reading to its answer. Most calls go through
 * the fixture's send and call helpers; the others start the command body directly as a task, so
 * that the test decides if and when the main thread runs. That split matters because creating a
 * view needs the main thread, and the command must still answer when that thread is busy, has
 * dropped the request or takes no more work.
 */
#include <future>
#include <thread>

#include "native_view_fixture.h"

using namespace std::chrono_literals;
using zuvi::core::CommandAnswer;
using nlohmann::json;

namespace {

// Takes its parameters by value so the coroutine frame owns the body's closure and the promise
// until the answer is set, well after start_body has returned.
zuvi::framework::Task<void> run_body(zuvi::core::AsyncBody body, zuvi::core::CommandCall call,
                                     std::shared_ptr<std::promise<CommandAnswer>> out) {
  auto task = body(std::move(call));
  out->set_value(co_await std::move(task));
}

// Runs the command's body as the dispatcher would, without the router, so a test can hold the
// main thread still or end the loop under it.
std::future<CommandAnswer> start_body(NativeViewFixture& f, json args) {
  const auto* entry = f.table->find("desktop_native_view");
  auto read = zuvi::core::CommandArgs::read(*entry->spec, args);
  EXPECT_TRUE(read);
  auto out = std::make_shared<std::promise<CommandAnswer>>();
  auto future = out->get_future();
  zuvi::core::CommandCall call{{&f.app, &f.states, &f.tasks}, "desktop_native_view", std::move(*read), "main", "main"};
  f.tasks.spawn(run_body(entry->async, std::move(call), out));
  return future;
}

// The bounds are integers on purpose: the create test expects them to arrive as floating-point
// values.
json create_args() {
  return {{"client", "c1"}, {"appId", "app.one"}, {"partition", NativeViewFixture::kPartition},
          {"operation", "create"},
          {"data", {{"url", "https://example.com/"}, {"bounds", {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}}}}};
}

}  // namespace

TEST(NativeViewCommand, OwnerRulesComeFirstAndViewportOriginIsAnsweredWithoutTheMainThread) {
  NativeViewFixture f;
  struct Case {
    std::string client;
    std::string app_id;
  };
  // A client of 97 characters is one too many, as 96 pass below; it must not be empty or hold dots
  // or spaces. An app id may contain a dot, as "app.one" does, but not start with a dot, dash or
  // underscore.
  const Case refused[] = {{std::string(97, 'c'), "app"}, {"", "app"}, {"c.1", "app"}, {"c 1", "app"},
                          {"c", ""},   {"c", "-app"}, {"c", ".app"}, {"c", "_app"}, {"c", "ap\xc3\xa9"}};
  for (const auto& c : refused)
    EXPECT_EQ(f.call("viewport-origin", nullptr, c.client, "main", c.app_id).error(), "invalid_owner") << c.client << c.app_id;
  // The null data would be wrong for create as well, so this answer shows that the owner is
  // checked first.
  EXPECT_EQ(f.call("create", nullptr, "c", "main", "-app").error(), "invalid_owner");

  // Answered inside the task: the main thread is never pumped here.
  auto origin = start_body(f, {{"client", std::string(96, 'c')}, {"appId", std::string(128, 'a')}, {"partition", ""},
                               {"operation", "viewport-origin"}, {"data", {{"id", 5}}}});
  ASSERT_EQ(origin.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(json(*origin.get()).dump(), R"({"x":0.0,"y":0.0})");

  // Leaving the partition out fails while the arguments are read, although an empty one was
  // accepted above.
  auto missing = f.answer_of(f.send({{"client", "c"}, {"appId", "a"}, {"operation", "capabilities"}}));
  EXPECT_EQ(missing.error(), "invalid args `partition` for command `desktop_native_view`: missing required key partition");
}

TEST(NativeViewCommand, CapabilitiesAndMissingDataReachTheOperation) {
  NativeViewFixture f;
  const auto capabilities = f.call("capabilities");
  ASSERT_TRUE(capabilities);
  EXPECT_EQ(capabilities->dump(),
            R"({"cookies":true,"engine":"Scripted 1.0","ephemeral":true,"minimumMacOS":14,"native":true,)"
            R"("persistentStorage":true,"userAgent":true})");
  EXPECT_EQ(f.call("status").error(), "id_required");  // no "data" key: the operation got null
}

TEST(NativeViewCommand, CreateGetsFloatBoundsAndAnIdInTheCallingWebView) {
  NativeViewFixture f;
  const auto created = f.answer_of(f.send(create_args(), "popout:a"));
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->dump(), R"({"id":"surface-1"})");
  ASSERT_NE(f.host.last(), nullptr);
  EXPECT_EQ(f.host.last()->options.window_label, "popout:a");
  EXPECT_EQ(f.host.last()->options.bounds.x, 10.0);
  EXPECT_EQ(f.host.last()->options.bounds.width, 300.0);
  // Another web view with the same client does not own it.
  EXPECT_EQ(f.call("status", {{"id", "surface-1"}}).error(), "view_not_owned");
}

TEST(NativeViewCommand, ABusyMainThreadTimesTheCallOutAndTheLateEffectStays) {
  NativeViewFixture f(200ms);
  auto answer = start_body(f, create_args());
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);  // the main thread never ran it
  EXPECT_EQ(answer.get().error(), "native_view_timeout");
  f.app.event_loop.run_until_idle();  // now the request runs; its answer is dropped
  // A create that timed out is not undone: the view exists although its caller was told of a
  // failure.
  EXPECT_EQ(f.views->registry().ids(), std::vector<std::string>{"surface-1"});
}

TEST(NativeViewCommand, ARequestDroppedUnrunFailsAtOnceAndAClosedLoopRefusesWithItsText) {
  // The limit of 60 s is far beyond the 5 s waits below, so an answer in time cannot come from the
  // timer. It must come from the request being dropped or refused.
  NativeViewFixture f(std::chrono::milliseconds(60'000));
  f.app.event_loop.request_exit(0);
  auto dropped = start_body(f, create_args());
  std::this_thread::sleep_for(50ms);     // let the task post its request behind the exit
  f.app.event_loop.run_until_idle();     // the exit drops what is queued
  ASSERT_EQ(dropped.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(dropped.get().error(), "native_view_timeout");

  // The loop has already exited, so the request is refused when posted and the loop's own text is
  // passed on instead of the timeout error.
  auto refused = start_body(f, create_args());
  ASSERT_EQ(refused.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(refused.get().error(), "the event loop takes no more work");
  EXPECT_EQ(f.views->registry().size(), 0u);
}

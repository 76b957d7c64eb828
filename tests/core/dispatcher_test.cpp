/*
 * Checks the command table and the path of a call from the router through InvokeDispatcher to a
 * command body and back. DispatcherFixture sends a call and pumps the event loop until its answer
 * arrives, so each test reads results as JSON or error text. The cases cover unknown names, bad
 * arguments, commands without a body, concurrent async bodies and bodies that throw. The last test
 * follows the shared update slot from its idle snapshot to a permanent failure.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <stdexcept>

#include "dispatcher_fixture.h"

using namespace zuvi::core;
using zuvi::framework::Task;

TEST(CommandTable, HoldsThe31CommandsWithUniqueNamesOf14To29Bytes) {
  std::set<std::string_view> names;
  for (const auto& spec : command_specs()) {
    names.insert(spec.name);
    EXPECT_GE(spec.name.size(), 14u) << spec.name;
    EXPECT_LE(spec.name.size(), 29u) << spec.name;
  }
  // The set drops duplicates, so 31 here together with 31 specs below proves that no name occurs
  // twice.
  EXPECT_EQ(names.size(), 31u);
  EXPECT_EQ(command_specs().size(), 31u);

  CommandTable table;
  // A body can be set only for a listed command and only in the form, sync or async, that its spec
  // declares; a mismatch throws at registration instead of failing on the first call.
  EXPECT_THROW(table.set_sync("desktop_fs_read_file", {}), std::logic_error);  // async command
  EXPECT_THROW(table.set_sync("desktop_unknown_command", {}), std::logic_error);
}

TEST(InvokeDispatcher, UnknownNamesAreLeftToTheRouterWhichAnswersNotFound) {
  DispatcherFixture f;
  // Lengths sit just outside the 14 to 29 byte range and inside it, so neither a length check nor
  // a prefix match alone could reject them all.
  const std::string cases[] = {
      "desktop_notif",                   // 13 bytes
      "desktop_notifyx",                 // 15 bytes
      "desktop_runtime_info_xxx",        // 24 bytes
      "desktop_clipboard_write_filesx",  // 30 bytes
      "Desktop_runtime_info",            // one letter in another case
      "desktop_runtime_infO",
      "",
  };
  for (const auto& name : cases)
    EXPECT_EQ(f.call(name).error(), "Command " + name + " not found") << name;
}

TEST(InvokeDispatcher, ArgumentErrorsRejectBeforeAnyBodyRuns) {
  DispatcherFixture f;
  struct Case {
    const char* cmd;
    nlohmann::json args;
    const char* key;
  };
  // Braces decide the JSON type: a list of pairs that start with a string becomes an object, while
  // {"/a", 2} stays an array whose second element has the wrong type. The cases cover missing
  // keys, wrong types and an array in place of the argument object.
  const Case cases[] = {
      {"desktop_notify", {{"title", "t"}}, "body"},
      {"desktop_notify", {{"title", "t"}, {"body", "b"}, {"sessionId", 5}}, "sessionId"},
      {"desktop_move_popout", {{"label", "popout:a"}, {"x", "10"}, {"y", 2}}, "x"},
      {"desktop_open_url", nlohmann::json::array(), "url"},
      {"desktop_fs_read_file", {{"path", 1}}, "path"},  // read inside the task
      {"desktop_clipboard_write_files", {{"paths", {"/a", 2}}}, "paths"},
  };
  for (const auto& c : cases) {
    const auto answer = f.call(c.cmd, c.args);
    // Must stop the test here, since error() on an answer that holds a value is undefined
    // behaviour.
    ASSERT_FALSE(answer.has_value()) << c.cmd;
    EXPECT_NE(answer.error().find(std::string("`") + c.key + "`"), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find(c.cmd), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(f.app.notifications.shown.empty());
  EXPECT_TRUE(f.app.url_launcher.opened.empty());
}

TEST(InvokeDispatcher, PlaceholdersAnswerNotAvailableWithTheCommandName) {
  DispatcherFixture f;
  EXPECT_EQ(f.call("restart_daemon").error(), "not available in this build: restart_daemon");
  EXPECT_EQ(f.call("desktop_check_update").error(), "not available in this build: desktop_check_update");
  // This count follows from the register calls in the fixture; giving a further command its body
  // there lowers it.
  EXPECT_EQ(f.table->unavailable_commands().size(), 18u);
}

namespace {
// Stands in for a file body: its blocking part waits until both calls are inside it, so the two
// answers prove the calls ran at the same time.
Task<CommandAnswer> write_body(std::shared_ptr<std::latch> both_running, CommandCall call) {
  // Counts the base64 text itself, not the decoded bytes, and reads it before the first
  // suspension.
  const std::size_t bytes = call.args.text("contentBase64").size();
  auto job = [both_running, bytes] {
    both_running->count_down();
    // Polls against a deadline instead of calling wait(): if the calls ran one after the other,
    // the first would block its thread for good. try_wait may also fail spuriously, which the loop
    // absorbs. The 3 s limit lies below the 5 s that answer_of allows, so a lone call gives up
    // before the test does.
    if (!both_running->try_wait()) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!both_running->try_wait()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("ran alone");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return bytes;
  };
  auto done = co_await call.context.tasks->run_blocking(std::move(job));
  if (!done) co_return std::unexpected("fs write failed: " + done.error());
  co_return nlohmann::ordered_json(*done);
}
}  // namespace

TEST(InvokeDispatcher, ConcurrentAsyncCallsAreEachAnsweredOnce) {
  DispatcherFixture f;
  auto both_running = std::make_shared<std::latch>(2);
  // The lambda is no coroutine itself. It passes the latch to write_body by value, so the pointer
  // lives in the coroutine frame while the body is suspended.
  f.table->set_async("desktop_fs_write_file",
                     [both_running](CommandCall call) { return write_body(both_running, std::move(call)); });
  // Both calls go out before anything waits for an answer; calling them one at a time would leave
  // the first alone at the latch.
  auto first = f.send("desktop_fs_write_file", {{"path", "/tmp/a"}, {"contentBase64", "QUJD"}});
  auto second = f.send("desktop_fs_write_file", {{"path", "/tmp/b"}, {"contentBase64", "QUJDREVG"}});
  EXPECT_EQ(f.answer_of(first), nlohmann::json(4));
  EXPECT_EQ(f.answer_of(second), nlohmann::json(8));
  // Lets the runtime finish and drains the loop, so a late second answer would show in the sizes
  // below. The fixture's destructor calls shutdown again, which therefore has to accept a repeat.
  f.tasks.shutdown();
  f.app.event_loop.run_until_idle();
  EXPECT_EQ(first->size(), 1u);
  EXPECT_EQ(second->size(), 1u);
}

TEST(InvokeDispatcher, BodyExceptionsBecomeTheCallsErrorText) {
  DispatcherFixture f;
  f.table->set_sync("restart_engine", [](const CommandCall&) -> CommandAnswer { throw std::runtime_error("boom"); });
  EXPECT_EQ(f.call("restart_engine").error(), "boom");
}

TEST(DesktopUpdateStatus, AnswersTheIdleSnapshotAndFailsForGoodOncePoisoned) {
  DispatcherFixture f;
  // The direct answer keeps the key order of the literal. Through call() it becomes plain
  // nlohmann::json, which sorts keys, so the expected text below is parsed and dumped to get the
  // same order.
  EXPECT_EQ(desktop_update_status(f.state())->dump(),
            R"({"status":"idle","version":null,"downloaded":null,"total":null,"message":null,"pending":false})");
  EXPECT_EQ(f.call("desktop_update_status")->dump(),
            nlohmann::json::parse(
                R"({"status":"idle","version":null,"downloaded":null,"total":null,"message":null,"pending":false})")
                .dump());

  // An exception thrown inside with() reaches the caller and also poisons the slot. Asking twice
  // afterwards shows that reporting the failure does not clear it.
  EXPECT_THROW(f.state().update_slot.with([](auto&) -> void { throw std::runtime_error("update task failed"); }),
               std::runtime_error);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(f.call("desktop_update_status").error(), "更新状态不可用，请稍后重试。");
}


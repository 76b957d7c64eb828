#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "framework/main_thread_file_clipboard.h"
#include "platform/headless/headless_application.h"

namespace zuvi::framework {
namespace {

using namespace std::chrono_literals;

// Sets the list from a worker thread while the test's thread runs the main loop, the way a
// blocking job reaches the clipboard.
Result<void> set_from_worker(platform::headless::HeadlessApplication& app, FileClipboard& clipboard,
                             std::vector<std::string> paths) {
  auto done = std::async(std::launch::async, [&clipboard, paths] { return clipboard.set_files(paths); });
  app.event_loop.run_for(2000ms, [&] { return done.wait_for(0ms) == std::future_status::ready; });
  return done.get();
}

TEST(MainThreadFileClipboard, SetsTheListOnTheMainThreadAndReportsFailures) {
  platform::headless::HeadlessApplication app;
  MainThreadFileClipboard clipboard(app);

  ASSERT_TRUE(set_from_worker(app, clipboard, {"/a.txt", "/b.txt"}));
  EXPECT_EQ(app.clipboard_store.files, (std::vector<std::string>{"/a.txt", "/b.txt"}));

  app.clipboard_store.fail_next = "display gone";
  const auto failed = set_from_worker(app, clipboard, {"/c.txt"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, std::string(kClipboardUnknownPrefix) + "display gone");
  EXPECT_EQ(app.clipboard_store.files, (std::vector<std::string>{"/a.txt", "/b.txt"}));

  // Called on the main thread itself it sets the list at once instead of waiting on itself.
  app.event_loop.post([&] { EXPECT_TRUE(clipboard.set_files({"/d.txt"})); });
  app.event_loop.run_until_idle();
  EXPECT_EQ(app.clipboard_store.files, (std::vector<std::string>{"/d.txt"}));

  app.event_loop.request_exit(0);
  app.event_loop.run_until_idle();
  const auto after_exit = std::async(std::launch::async, [&] { return clipboard.set_files({"/e.txt"}); }).get();
  ASSERT_FALSE(after_exit);
  EXPECT_EQ(after_exit.error().message, kClipboardHeldText);
}

}  // namespace
}  // namespace zuvi::framework
